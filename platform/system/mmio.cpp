/*
 * Reads RIFF data by chunk behind opaque handles. mmioOpen either views the caller's buffer or
 * loads a whole file into the handle's own vector, then registers the handle in a set that every
 * later call checks first. Each handle has one position that descend, ascend, read and seek share:
 * descend scans chunks from it within the parent's bounds, and ascend jumps to a chunk's padded
 * end. mmioClose removes the handle from the set before deleting it, so a second close is refused.
 */
#include "platform/system/mmio.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core/files.h"

namespace qel {

// Bytes is what every call reads: the caller's buffer for memory, else a view of Owned. Pos is the
// one cursor shared by all the calls.
struct TMmioFile {
    std::vector<uint8_t> Owned; // file contents
    std::span<const uint8_t> Bytes;
    size_t Pos = 0;
};

namespace {

// Open handles, so a stale or foreign handle is refused instead of followed.
std::mutex gLock;
// Allocated once and never destroyed, so handles can still be checked during program exit.
std::set<TMmioFile*>& Open() {
    static auto* s = new std::set<TMmioFile*>;
    return *s;
}

bool Valid(HMMIO h) {
    std::lock_guard g(gLock);
    return h && Open().count(h);
}

} // namespace

HMMIO mmioOpen(const char* fileName, MMIOINFO* info, uint32_t flags) {
    auto fail = [&](uint32_t e) -> HMMIO {
        if (info) info->wErrorRet = e;
        return nullptr;
    };
    // The low two bits hold the access mode, so MMIO_WRITE and MMIO_READWRITE are refused.
    if ((flags & 3) != MMIO_READ) return fail(MMIOERR_CANNOTOPEN);
    auto f = std::make_unique<TMmioFile>();
    if (info && info->fccIOProc == FOURCC_MEM) {
        // A size of 0 opens empty data, where every descend finds nothing.
        if (!info->pchBuffer || info->cchBuffer < 0) return fail(MMIOERR_CANNOTOPEN);
        f->Bytes = {reinterpret_cast<const uint8_t*>(info->pchBuffer), static_cast<size_t>(info->cchBuffer)};
    } else {
        if (!fileName || !FileExists(fileName)) return fail(MMIOERR_FILENOTFOUND);
        std::ifstream in(fileName, std::ios::binary);
        if (!in) return fail(MMIOERR_FILENOTFOUND);
        // Owned is filled once and never changed again, and the TMmioFile lives on the heap, so
        // the view taken next stays valid.
        f->Owned.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        f->Bytes = f->Owned;
    }
    if (info) info->wErrorRet = 0;
    std::lock_guard g(gLock);
    Open().insert(f.get());
    return f.release();
}

MMRESULT mmioClose(HMMIO h, uint32_t) {
    {
        std::lock_guard g(gLock);
        // Only the first of two closes finds the handle, so delete runs once.
        if (!h || !Open().erase(h)) return MMSYSERR_INVALHANDLE;
    }
    delete h;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, uint32_t flags) {
    if (!Valid(h)) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    TRiffReader r(h->Bytes);
    size_t limit = h->Bytes.size();
    if (parent) {
        // A parent limits the search to its data, e.g. data at offset 12 with size 100 allows only
        // chunks before 112.
        size_t end = static_cast<size_t>(parent->dwDataOffset) + parent->cksize;
        limit = std::min(limit, end);
    }
    size_t at = h->Pos;
    while (at < limit) {
        auto c = r.ChunkAt(at, limit);
        if (!c) return MMIOERR_CHUNKNOTFOUND; // a header or size that does not fit: nothing usable here
        bool match;
        // Tested in this order, so MMIO_FINDRIFF wins over MMIO_FINDLIST, which wins over
        // MMIO_FINDCHUNK; with none of them the first chunk matches.
        if (flags & MMIO_FINDRIFF)
            match = c->Id == FOURCC_RIFF && c->FormType == ck->fccType;
        else if (flags & MMIO_FINDLIST)
            match = c->Id == FOURCC_LIST && c->FormType == ck->fccType;
        else if (flags & MMIO_FINDCHUNK)
            match = c->Id == ck->ckid;
        else
            match = true;
        if (match) {
            ck->ckid = c->Id;
            ck->cksize = c->Size;
            ck->dwDataOffset = static_cast<uint32_t>(c->DataOffset);
            ck->dwFlags = 0;
            bool form = c->Id == FOURCC_RIFF || c->Id == FOURCC_LIST;
            ck->fccType = form ? c->FormType : 0;
            // For RIFF and LIST the four-byte form type is skipped, so the next descend scans the
            // sub-chunks.
            h->Pos = c->DataOffset + (form ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        // An odd-sized chunk is followed by one pad byte, e.g. size 5 skips one extra byte.
        at = c->End() + (c->Size & 1);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, uint32_t) {
    if (!Valid(h)) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    // Offset 20 and size 7 give 28 (data plus pad byte); clamped to the data size.
    size_t end = static_cast<size_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
    h->Pos = std::min(end, h->Bytes.size());
    return MMSYSERR_NOERROR;
}

int32_t mmioRead(HMMIO h, char* buffer, int32_t count) {
    if (!Valid(h) || count < 0 || (!buffer && count > 0)) return -1;
    // Pos is clamped before subtracting, so the remainder never wraps below zero.
    size_t n = std::min(static_cast<size_t>(count), h->Bytes.size() - std::min(h->Pos, h->Bytes.size()));
    if (n) std::memcpy(buffer, h->Bytes.data() + h->Pos, n);
    h->Pos += n;
    return static_cast<int32_t>(n);
}

int32_t mmioSeek(HMMIO h, int32_t offset, int origin) {
    if (!Valid(h)) return -1;
    // Any origin other than SEEK_SET_ or SEEK_CUR_ counts from the end; 64-bit sums keep negative
    // offsets from wrapping.
    int64_t base = origin == SEEK_SET_   ? 0
                   : origin == SEEK_CUR_ ? static_cast<int64_t>(h->Pos)
                                         : static_cast<int64_t>(h->Bytes.size());
    int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(h->Bytes.size())) return -1;
    h->Pos = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

} // namespace qel
