#pragma once
// The platform's multimedia file functions for reading RIFF files by chunk, over memory or a file:
// open, descend into a chunk (found by id, or a RIFF/LIST form by its type), read, ascend, close. Every
// chunk found lies wholly inside its parent and the data, so reads never go past the end.
//
//   MMIOINFO info{};
//   info.fccIOProc = FOURCC_MEM; info.pchBuffer = bytes; info.cchBuffer = size;
//   HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
//   MMCKINFO riff{};
//   riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
//   bool wave = h && mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
//   if (h) mmioClose(h, 0);
#include <cstdint>

#include "platform/system/wave.h"

namespace qel {

using MMRESULT = uint32_t;
struct TMmioFile;
using HMMIO = TMmioFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return MakeFourCC(a, b, c, d);
}
inline FOURCC mmioStringToFOURCC(const char* s, unsigned) {
    return MakeFourCC(s ? std::string_view(s) : std::string_view());
}
inline constexpr FOURCC FOURCC_MEM = MakeFourCC('M', 'E', 'M', ' ');
inline constexpr FOURCC FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');

enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_INVALPARAM = 11,
    MMIOERR_FILENOTFOUND = 257,
    MMIOERR_OUTOFMEMORY = 258,
    MMIOERR_CANNOTOPEN = 259,
    MMIOERR_CANNOTREAD = 261,
    MMIOERR_CANNOTSEEK = 263,
    MMIOERR_CHUNKNOTFOUND = 265,
};
enum : uint32_t {
    MMIO_READ = 0,
    MMIO_WRITE = 1,
    MMIO_READWRITE = 2,
    MMIO_FINDCHUNK = 0x10,
    MMIO_FINDRIFF = 0x20,
    MMIO_FINDLIST = 0x40,
};
enum : int { SEEK_SET_ = 0, SEEK_CUR_ = 1, SEEK_END_ = 2 };

struct MMIOINFO {
    uint32_t dwFlags = 0;
    FOURCC fccIOProc = 0;   // FOURCC_MEM: read pchBuffer/cchBuffer instead of a file
    uint32_t wErrorRet = 0; // why mmioOpen failed
    char* pchBuffer = nullptr;
    int32_t cchBuffer = 0;
};

struct MMCKINFO {
    FOURCC ckid = 0;
    uint32_t cksize = 0;
    FOURCC fccType = 0;
    uint32_t dwDataOffset = 0;
    uint32_t dwFlags = 0;
};

// Opens for reading (write access is refused): memory when `info` names FOURCC_MEM with a buffer (the
// bytes are used in place and must stay valid until mmioClose), else the file `fileName` (read whole).
// Null on failure, with the reason in info->wErrorRet when `info` is given.
HMMIO mmioOpen(const char* fileName, MMIOINFO* info, uint32_t flags);
MMRESULT mmioClose(HMMIO h, uint32_t flags);
// Finds the next chunk from the current position (inside `parent` when given): with MMIO_FINDRIFF or
// MMIO_FINDLIST a RIFF or LIST chunk of form type ck->fccType, with MMIO_FINDCHUNK a chunk of id
// ck->ckid, else the next chunk. On success the position is the chunk's data (after the form type).
MMRESULT mmioDescend(HMMIO h, MMCKINFO* ck, const MMCKINFO* parent, uint32_t flags);
// Moves to the end of a chunk (past its pad byte).
MMRESULT mmioAscend(HMMIO h, MMCKINFO* ck, uint32_t flags);
// Bytes read (fewer at the end of the data), -1 for a bad handle.
int32_t mmioRead(HMMIO h, char* buffer, int32_t count);
// The new position, -1 when it would leave the data.
int32_t mmioSeek(HMMIO h, int32_t offset, int origin);

} // namespace qel
