/*
 * Keeps one filter's settings (text, options, go-first flag, priority, callbacks) on a component
 * and mirrors each change onto an adapter built for the chosen dataset, switching the filter on
 * and off through it. SetDataSet only stores the pointer while the owner or the component is
 * loading; Loaded then calls ApplyDataSet, which frees any old adapter, builds a new one from the
 * factory, pushes every stored setting and auto-activates when CanActivate holds. When the adapter
 * shares the dataset's own filter, SetActive compares texts and fires the activate and deactivate
 * events itself; otherwise the adapter receives those events. A free notification drops the
 * adapter when the dataset goes, and LoadFromStream and SaveToStream carry the filter text as one
 * string value.
 */
#include "adapters/db_filter.h"

#include <cstring>

#include "platform/core/filer.h"

namespace qel {

namespace {

// Function-local static holding the installed filter-builder opener, constructed on first use so
// any caller finds it ready.
TqelEditDatasetFilterProc& EditProc() {
    static TqelEditDatasetFilterProc proc;
    return proc;
}

} // namespace

TqelEditDatasetFilterProc SetEditDatasetFilterProc(TqelEditDatasetFilterProc Proc) {
    // Moves the current opener out before storing the new one, so the caller gets back exactly
    // what was installed.
    TqelEditDatasetFilterProc old = std::move(EditProc());
    EditProc() = std::move(Proc);
    return old;
}

const TqelEditDatasetFilterProc& GetEditDatasetFilterProc() {
    return EditProc();
}

TqelCustomDBFilter::TqelCustomDBFilter(TComponent* owner) : TComponent(owner) {}

TqelCustomDBFilter::~TqelCustomDBFilter() {
    FreeAdapter();
    // Unregisters from the dataset's free notification so a dataset that outlives this component
    // does not notify a destroyed object.
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
}

void TqelCustomDBFilter::FreeAdapter() {
    if (!FAdapter) return;
    // Freeing the adapter drops a private engine filter, which refreshes the dataset and would
    // report the deactivation to whoever owns this component, possibly while it is being
    // destroyed: nobody is told any more.
    if (!FAdapter->SharesDatasetFilter()) {
        FAdapter->SetOnFilterActivate(nullptr);
        FAdapter->SetOnFilterDeactivate(nullptr);
    }
    FAdapter.reset();
}

bool TqelCustomDBFilter::CanActivate() const {
    // Example: an open dataset with a filtering adapter but an empty text and no record callback
    // gives false, so AutoActivate does nothing until one of them is set.
    return FDataSet && FDataSet->GetActive() && FAdapter && FAdapter->CanFilter() &&
           (!FFilter.empty() || static_cast<bool>(FOnFilterRecord));
}

void TqelCustomDBFilter::AutoActivateIfPossible() {
    if (FAutoActivate && CanActivate()) SetActive(true);
}

void TqelCustomDBFilter::SetDataSet(TDataSet* Value) {
    // While loading, only the pointer and the free-notification registration change; no adapter is
    // built until Loaded calls ApplyDataSet with the stored pointer.
    if ((Owner() && Owner()->IsLoading()) || IsLoading()) {
        // Applied when loading ends.
        if (FDataSet != Value) {
            if (FDataSet) FDataSet->RemoveFreeNotification(this);
            FDataSet = Value;
            if (FDataSet) FDataSet->FreeNotification(this);
        }
        return;
    }
    ApplyDataSet(Value);
}

void TqelCustomDBFilter::ApplyDataSet(TDataSet* Value) {
    // Always drops the old adapter and marks the filter inactive, even when Value is the current
    // dataset, so Loaded's ApplyDataSet(FDataSet) rebuilds from scratch.
    FreeAdapter();
    FActive = false;
    if (FDataSet != Value) {
        if (FDataSet) FDataSet->RemoveFreeNotification(this);
        FDataSet = Value;
        if (FDataSet) FDataSet->FreeNotification(this);
    }
    if (!FDataSet) return;
    FAdapter = GetDSAdapterFactory().CreateAdapter(FDataSet);
    // An adapter that cannot filter is kept, so Adapter() still returns it, but it receives none
    // of the settings and CanActivate stays false.
    if (!FAdapter->CanFilter()) return;
    FAdapter->SetFilterText(FFilter);
    FAdapter->SetFilterGoFirst(FGoToFirst);
    FAdapter->SetFilterOptions(FFilterOptions);
    FAdapter->SetFilterPriority(FPriority);
    // Activate and deactivate callbacks go to the adapter only for a private filter; for the
    // shared dataset filter SetActive fires them itself.
    if (!FAdapter->SharesDatasetFilter()) {
        FAdapter->SetOnFilterActivate(FOnActivate);
        FAdapter->SetOnFilterDeactivate(FOnDeactivate);
    }
    FAdapter->SetOnFilterRecord(FOnFilterRecord);
    AutoActivateIfPossible();
}

void TqelCustomDBFilter::SetFilter(const std::string& Value) {
    FFilter = Value;
    if (FAdapter) {
        FAdapter->SetFilterText(FFilter);
        // SetActive returns early when the value is unchanged, so this only switches an inactive
        // filter on.
        AutoActivateIfPossible();
    }
}

void TqelCustomDBFilter::SetFilterOptions(TFilterOptions Value) {
    FFilterOptions = Value;
    if (FAdapter) {
        FAdapter->SetFilterOptions(FFilterOptions);
        AutoActivateIfPossible();
    }
}

// Unlike text and options, the go-first flag and the priority never trigger auto-activation.
void TqelCustomDBFilter::SetGoToFirst(bool Value) {
    FGoToFirst = Value;
    if (FAdapter) FAdapter->SetFilterGoFirst(Value);
}

void TqelCustomDBFilter::SetPriority(uint16_t Value) {
    FPriority = Value;
    if (FAdapter) FAdapter->SetFilterPriority(Value);
}

void TqelCustomDBFilter::SetOnActivate(TNotifyEvent Value) {
    FOnActivate = Value;
    if (FAdapter && !FAdapter->SharesDatasetFilter()) FAdapter->SetOnFilterActivate(Value);
}

void TqelCustomDBFilter::SetOnDeactivate(TNotifyEvent Value) {
    FOnDeactivate = Value;
    if (FAdapter && !FAdapter->SharesDatasetFilter()) FAdapter->SetOnFilterDeactivate(Value);
}

void TqelCustomDBFilter::SetOnFilterRecord(TFilterRecordEvent Value) {
    // Replacing a set record callback while active switches the filter off first;
    // AutoActivateIfPossible below may switch it back on with the new callback. Setting the first
    // callback while active does not deactivate.
    if (FOnFilterRecord && FActive) SetActive(false);
    FOnFilterRecord = Value;
    if (FAdapter) {
        FAdapter->SetOnFilterRecord(Value);
        AutoActivateIfPossible();
    }
}

void TqelCustomDBFilter::SetAutoActivate(bool Value) {
    if (Value == FAutoActivate) return;
    FAutoActivate = Value;
    // Turning AutoActivate on acts at once only outside loading; during loading, Loaded's
    // ApplyDataSet does the activation.
    if (FAutoActivate && !FActive && CanActivate() && !(Owner() && Owner()->IsLoading()) && !IsLoading())
        SetActive(true);
}

void TqelCustomDBFilter::SetActive(bool Value) {
    if (Value == FActive) return;
    if (FAdapter) {
        // Shared means the adapter works on the dataset's own Filter/Filtered pair, which other
        // code may also set.
        bool shared = FAdapter->SharesDatasetFilter();
        if (shared) {
            std::string current;
            FAdapter->GetFilterText(current);
            // Example: if the dataset's Filter already equals FFilter, only Filtered is toggled;
            // if it differs, activation writes FFilter and the options first, while deactivation
            // changes nothing.
            if (current == FFilter) {
                FAdapter->SetFiltered(Value);
            } else if (Value) {
                FAdapter->SetFilterText(FFilter);
                FAdapter->SetFilterOptions(FFilterOptions);
                FAdapter->SetFiltered(true);
            }
            // Deactivating while the dataset holds someone else's filter leaves it alone.
        } else {
            FAdapter->SetFiltered(Value);
        }
        // With a private filter the adapter's filter object reports the change itself. These
        // events run while Active still holds the old value.
        if (shared) {
            // The event chosen follows the adapter's Filtered state after the change, not Value;
            // when deactivation left someone else's filter alone, that state is whatever the
            // dataset already had.
            if (FAdapter->GetFiltered()) {
                if (FOnActivate) FOnActivate(this);
            } else {
                if (FOnDeactivate) FOnDeactivate(this);
            }
        }
    }
    // Updated after the events, and also when there is no adapter at all.
    FActive = Value;
}

bool TqelCustomDBFilter::Edit() {
    const TqelEditDatasetFilterProc& proc = GetEditDatasetFilterProc();
    // Without an installed opener, Edit returns false and changes nothing.
    if (!proc) return false;
    std::string text = FFilter;
    bool caseInsensitive = FFilterOptions.Contains(foCaseInsensitive);
    // The dialog works with positives: partial matching means foNoPartialCompare is absent.
    bool partial = !FFilterOptions.Contains(foNoPartialCompare);
    // The help button is offered only for a nonzero help context; the adapter pointer is null when
    // no dataset has been assigned.
    if (!proc(FDataSet, FAdapter.get(), text, FHelpContext, FHelpContext != 0, partial, caseInsensitive))
        return false;
    SetFilter(text);
    // The options are applied in two SetFilterOptions calls, each starting from FFilterOptions
    // again, so the second keeps the case flag set by the first; each call may auto-activate.
    TFilterOptions o = FFilterOptions;
    if (caseInsensitive)
        o.Include(foCaseInsensitive);
    else
        o.Exclude(foCaseInsensitive);
    SetFilterOptions(o);
    o = FFilterOptions;
    if (partial)
        o.Exclude(foNoPartialCompare);
    else
        o.Include(foNoPartialCompare);
    SetFilterOptions(o);
    return true;
}

// One string value in the binary component-stream format: a value-type byte, then the length (one
// byte for a short string, four bytes little-endian otherwise) and the bytes.
void TqelCustomDBFilter::LoadFromStream(TStream& Stream) {
    uint8_t type = 0;
    Stream.ReadBuffer(&type, 1);
    uint32_t length = 0;
    // vaString is the short form with a one-byte length, so at most 255 bytes; vaLString and
    // vaUTF8String both read a four-byte length.
    if (type == vaString) {
        uint8_t n = 0;
        Stream.ReadBuffer(&n, 1);
        length = n;
    } else if (type == vaLString || type == vaUTF8String) {
        uint8_t b[4];
        Stream.ReadBuffer(b, 4);
        // Example: the bytes 10 01 00 00 give 0x110, which is 272.
        length = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    } else {
        throw EReadError("Invalid property value");
    }
    // A damaged length must not make us allocate what the stream cannot hold.
    if (length > static_cast<uint64_t>(Stream.Size() - Stream.Position()))
        throw EReadError("Stream read error");
    // The string is sized first and filled in place; a zero length skips the read and sets an
    // empty filter.
    std::string text(length, '\0');
    if (length) Stream.ReadBuffer(text.data(), length);
    // Goes through SetFilter, so the loaded text reaches an existing adapter and may
    // auto-activate.
    SetFilter(text);
}

void TqelCustomDBFilter::SaveToStream(TStream& Stream) {
    bool ascii = true;
    for (unsigned char c : FFilter)
        if (c >= 0x80) ascii = false;
    // Only 7-bit text of up to 255 bytes uses the short form; anything else is written as
    // vaUTF8String. Example: 300 bytes give the length bytes 2C 01 00 00.
    if (ascii && FFilter.size() <= 255) {
        uint8_t head[2] = {static_cast<uint8_t>(vaString), static_cast<uint8_t>(FFilter.size())};
        Stream.WriteBuffer(head, 2);
    } else {
        auto n = static_cast<uint32_t>(FFilter.size());
        uint8_t head[5] = {static_cast<uint8_t>(vaUTF8String), static_cast<uint8_t>(n),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 24)};
        Stream.WriteBuffer(head, 5);
    }
    if (!FFilter.empty()) Stream.WriteBuffer(FFilter.data(), static_cast<int64_t>(FFilter.size()));
}

void TqelCustomDBFilter::Loaded() {
    TComponent::Loaded();
    // Applies the dataset stored during loading, building the adapter and pushing all loaded
    // settings in one pass.
    ApplyDataSet(FDataSet);
}

void TqelCustomDBFilter::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) {
        // The dataset is going: its adapter must not touch it any more.
        if (FAdapter && !FAdapter->SharesDatasetFilter()) {
            FAdapter->SetOnFilterActivate(nullptr);
            FAdapter->SetOnFilterDeactivate(nullptr);
        }
        // Reset after the callbacks are detached, as in FreeAdapter; the free notification is not
        // removed because the dataset is already being removed.
        FAdapter.reset();
        FDataSet = nullptr;
        FActive = false;
    }
}

QEL_IMPLEMENT_CLASS(TqelCustomDBFilter)
QEL_IMPLEMENT_CLASS(TqelDBDataSetFilter)

} // namespace qel
