/*
 * Turns component trees into the parsed form document model and back. Reading runs
 * ReadRootComponent, then the root's ReadState, then ReadData, then ReadProperties and ReadObject
 * recursively for each child object. Component references are collected as fixups and resolved
 * after each file; those naming a root not yet loaded are parked in a process-wide registry until
 * a later read completes. A TReadSession, possibly shared across an ancestor chain of files,
 * records what to finish (Loaded calls) on success or undo on failure. Writing walks the same
 * shape and compares each property with an ancestor instance or its default, so only differences
 * are written. Defined properties pass through DefineProperty on both sides: the reader claims one
 * named property at a time, and the writer collects exactly one value for each.
 */
#include "platform/core/filer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/resources.h"
#include "platform/core/strings.h"
#include "platform/core/strutils.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TFiler)
QEL_IMPLEMENT_CLASS(TReader)
QEL_IMPLEMENT_CLASS(TWriter)

void TComponent::ReadState(TReader* reader) {
    reader->ReadData(this);
}
void TComponent::WriteState(TWriter* writer) {
    writer->WriteData(this);
}

// The strings are written when they differ from the ancestor's list or, with no TStrings ancestor,
// when there are any. Reading replaces the current contents with the strings between the list
// markers.
void TStrings::DefineProperties(TFiler* filer) {
    bool hasData;
    if (auto* anc = dynamic_cast<TStrings*>(filer->Ancestor()))
        hasData = !Equals(*anc);
    else
        hasData = Count() > 0;
    filer->DefineProperty(
        "Strings",
        [this](TReader* r) {
            r->ReadListBegin();
            BeginUpdate();
            try {
                Clear();
                while (!r->EndOfList()) Add(r->ReadString());
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
            r->ReadListEnd();
        },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int i = 0; i < Count(); ++i) w->WriteString(Get(i));
            w->WriteListEnd();
        },
        hasData);
}

namespace {

// Splits at every dot and keeps empty pieces: "A..B" gives "A", "", "B", and "" gives one empty
// piece. The result is never empty, which callers rely on when using parts[0] and back().
std::vector<std::string> SplitDots(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        parts.emplace_back(
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Whether `cls` or one of its ancestors is called `name`.
bool ClassChainHas(TClass cls, std::string_view name) {
    for (TClass c = cls; c; c = c->Parent)
        if (SameText(c->Name, name)) return true;
    return false;
}

// A component that hears when watched components are destroyed, so lists of raw pointers never
// dangle.
class TWatcher : public TComponent {
public:
    // Has no owner. It learns of destruction only through the free notifications it registers with
    // Watch.
    TWatcher() : TComponent(nullptr) {}
    std::function<void(TComponent*)> OnRemove;
    void Watch(TComponent* c) {
        if (c) c->FreeNotification(this);
    }
    void Unwatch(TComponent* c) {
        if (c) c->RemoveFreeNotification(this);
    }
    // Detaches, from the back, from every component still in its free-notification list.
    void UnwatchAll() {
        while (!FreeNotifies().empty()) RemoveFreeNotification(FreeNotifies().back());
    }

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        // Only removal is passed on, so each list holding the component can drop it before the
        // pointer is used again.
        if (op == opRemove && OnRemove) OnRemove(c);
    }
};

// One component reference waiting to be stored. Instance and Prop say where to store it, and Name
// is the dotted path resolved from Root. Component is used to discard the fixup when that
// component is destroyed. File, Line and PropPath serve only error messages.
struct TFixup {
    TPersistent* Instance = nullptr;
    const TPropInfo* Prop = nullptr;
    std::string Name;
    TComponent* Root = nullptr;
    TComponent* Component = nullptr; // the component holding the property
    std::string File;
    int Line = 0;
    std::string PropPath;
};

bool ApplyFixup(const TFixup& f, TComponent* target) {
    if (f.Prop->PropClass && !target->InheritsFrom(f.Prop->PropClass))
        throw EFormReadError(f.File, f.Line,
                             "Invalid property value for " + f.PropPath + ": " + f.Name + " is a " +
                                 target->ClassName() + ", not a " + f.Prop->PropClass->Name);
    try {
        f.Prop->Set(f.Instance, TValue(static_cast<TObject*>(target)));
    } catch (EFormReadError&) {
        throw;
    } catch (Exception& e) {
        e.SetMessage((f.File.empty() ? "Line " + std::to_string(f.Line)
                                     : f.File + "(" + std::to_string(f.Line) + ")") +
                     ": Error reading " + f.PropPath + ": " + e.Message());
        throw;
    }
    return true;
}

// The registry of loaded roots and of references waiting for a root to load.
class TGlobalRoots {
public:
    static TGlobalRoots& Get() {
        static TGlobalRoots* g = new TGlobalRoots; // never freed: roots may die during exit
        return *g;
    }
    // Adding a root twice has no effect. The watcher removes a destroyed root, and any fixups
    // naming it, through OnRemove.
    void Add(TComponent* root) {
        if (std::find(Roots.begin(), Roots.end(), root) != Roots.end()) return;
        Roots.push_back(root);
        W.Watch(root);
    }
    // Also drops every parked fixup whose root or holding component is this one.
    void Remove(TComponent* root) {
        Roots.erase(std::remove(Roots.begin(), Roots.end(), root), Roots.end());
        DropFixupsOf(root);
    }
    // Returns the first registered root whose name matches. An empty name matches nothing, so
    // unnamed roots cannot be found.
    TComponent* Find(std::string_view name) const {
        if (name.empty()) return nullptr;
        for (TComponent* r : Roots)
            if (SameText(r->GetName(), name)) return r;
        return nullptr;
    }
    void AddPending(const TFixup& f) {
        Pending.push_back(f);
        // Both the root and the holder are watched, so destroying either discards the fixup.
        W.Watch(f.Root);
        W.Watch(f.Component);
    }
    void DropFixupsOf(TComponent* c) {
        Pending.erase(std::remove_if(Pending.begin(), Pending.end(),
                                     [c](const TFixup& f) { return f.Root == c || f.Component == c; }),
                      Pending.end());
    }
    // Retries every parked reference, and those still unresolved stay parked. The index advances
    // only past a kept entry, because erasing moves the next one into slot i. The fixup is copied
    // first since erasing invalidates the element.
    void Resolve() {
        for (size_t i = 0; i < Pending.size();) {
            TFixup f = Pending[i];
            TComponent* target = FindNestedComponent(f.Root, f.Name);
            if (!target) {
                ++i;
                continue;
            }
            Pending.erase(Pending.begin() + static_cast<ptrdiff_t>(i));
            try {
                ApplyFixup(f, target);
            } catch (Exception&) {
                // The referring form is already in use; a reference that does not fit stays unset.
            }
        }
    }
    std::vector<TComponent*> Roots;
    std::vector<TFixup> Pending;

private:
    TGlobalRoots() {
        W.OnRemove = [this](TComponent* c) {
            Roots.erase(std::remove(Roots.begin(), Roots.end(), c), Roots.end());
            DropFixupsOf(c);
        };
    }
    TWatcher W;
};

// A name counts as taken when another registered root or another component of the same owner has
// it; the root itself never counts, so re-reading keeps its name. Suffixes are tried from 1
// upward: with "Form1" taken the result is "Form1_1", and with that taken too, "Form1_2".
std::string UniqueRootName(TComponent* root, const std::string& name) {
    auto taken = [&](const std::string& n) {
        if (TComponent* g = TGlobalRoots::Get().Find(n); g && g != root) return true;
        if (root->Owner())
            if (TComponent* c = root->Owner()->FindComponent(n); c && c != root) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i) {
        std::string n = name + "_" + std::to_string(i);
        if (!taken(n)) return n;
    }
}

} // namespace

// ---- read session ----------------------------------------------------------------------------------

namespace detail {

// Everything one read of a root (possibly several files, ancestors first) must undo on failure or
// finish on success.
struct TReadSession {
    TComponent* Root = nullptr;
    // State and name before the first file, restored by Abort.
    TComponentState RootState;
    std::string RootName;
    bool RootRenamed = false;
    // True only when this session added the root to the registry, so Abort unregisters only what
    // it registered.
    bool RootRegistered = false;
    bool Started = false;
    // Components whose Loaded runs at Finish, each once, in the order they were added, with the
    // root first.
    std::vector<TComponent*> Loaded;
    // Components this read constructed, deleted newest first by Abort.
    std::vector<TComponent*> Created;
    // The state each changed component had before this read first touched it.
    std::vector<std::pair<TComponent*, TComponentState>> Touched;
    std::vector<TFixup> Fixups;
    TWatcher W;

    TReadSession() {
        // A component destroyed during the read, for example by another's Loaded, leaves every
        // list, so neither Finish nor Abort uses its pointer. Root becomes null so both skip it.
        W.OnRemove = [this](TComponent* c) {
            std::erase(Loaded, c);
            std::erase(Created, c);
            std::erase_if(Touched, [c](auto& p) { return p.first == c; });
            std::erase_if(Fixups, [c](const TFixup& f) { return f.Component == c; });
            if (c == Root) Root = nullptr;
        };
    }
    ~TReadSession() { W.UnwatchAll(); }

    // Runs once per session. Reading several files into one root (ancestors first) keeps the state
    // and name captured before the first file.
    void Begin(TComponent* root) {
        if (Started) return;
        Started = true;
        Root = root;
        RootState = root->ComponentState();
        RootName = root->GetName();
        W.Watch(root);
        root->IncludeState(csLoading);
        root->IncludeState(csReading);
        auto& roots = TGlobalRoots::Get().Roots;
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
            TGlobalRoots::Get().Add(root);
            RootRegistered = true;
        }
        AddLoaded(root);
    }

    void AddLoaded(TComponent* c) {
        if (std::find(Loaded.begin(), Loaded.end(), c) == Loaded.end()) Loaded.push_back(c);
    }
    void Touch(TComponent* c) {
        for (auto& p : Touched)
            if (p.first == c) return;
        // Only the first recorded state is kept, since that is the one to restore.
        Touched.emplace_back(c, c->ComponentState());
        W.Watch(c);
    }
    void AddCreated(TComponent* c) {
        Created.push_back(c);
        W.Watch(c);
    }

    // References of the file just read: resolved now, parked for a root that is not loaded yet, or
    // reported.
    void ResolveFixups() {
        // Swapped out so each reference is handled once and new ones start a fresh list. A
        // resolvable reference is applied now, and its errors fail the read. One whose first
        // segment names no owned component, not the root, and no registered root is taken to live
        // in a root not yet loaded and is parked. Example: "Form2.Edit1" with no Form2 anywhere is
        // parked, while "Button9" or "Form1.Missing" with Form1 known is an error.
        std::vector<TFixup> list;
        list.swap(Fixups);
        for (const TFixup& f : list) {
            TComponent* target = FindNestedComponent(f.Root, f.Name);
            if (target) {
                ApplyFixup(f, target);
                continue;
            }
            auto parts = SplitDots(f.Name);
            bool otherRoot = parts.size() > 1 && !f.Root->FindComponent(parts[0]) &&
                             !SameText(f.Root->GetName(), parts[0]) && !TGlobalRoots::Get().Find(parts[0]);
            if (otherRoot) {
                TGlobalRoots::Get().AddPending(f);
                continue;
            }
            throw EFormReadError(f.File, f.Line,
                                 "Invalid property value for " + f.PropPath + ": component " + f.Name +
                                     " not found");
        }
    }

    void Finish() {
        // Run first, now that this root is registered, so references parked by earlier reads into
        // this root can resolve.
        TGlobalRoots::Get().Resolve();
        for (auto& [c, st] : Touched) c->ExcludeState(csReading);
        if (Root) Root->ExcludeState(csReading);
        // Loaded may free other components (the watcher drops them from the list).
        std::exception_ptr failure;
        // Each component is removed from the list before its Loaded runs. After the first failure
        // the rest only lose csLoading, and the failure is rethrown once all are processed.
        while (!Loaded.empty()) {
            TComponent* c = Loaded.front();
            Loaded.erase(Loaded.begin());
            if (failure) {
                c->ExcludeState(csLoading);
                continue;
            }
            try {
                c->Loaded();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        W.UnwatchAll();
        if (failure) std::rethrow_exception(failure);
    }

    // Each created component is unwatched and removed from the lists before deletion, so its own
    // OnRemove does not run. Components it owns are deleted with it, and the watcher removes them
    // from the lists as that happens. States are then restored, the root's parked fixups dropped,
    // its name restored (a failing rename is ignored) and its registration undone if this session
    // made it.
    void Abort() {
        Fixups.clear();
        // Undo in reverse: components created by this read go (their owned components with them).
        while (!Created.empty()) {
            TComponent* c = Created.back();
            Created.pop_back();
            W.Unwatch(c);
            std::erase(Loaded, c);
            std::erase_if(Touched, [c](auto& p) { return p.first == c; });
            delete c;
        }
        for (auto& [c, st] : Touched) c->SetComponentState(st);
        if (Root) {
            TGlobalRoots::Get().DropFixupsOf(Root);
            Root->SetComponentState(RootState);
            if (RootRenamed) {
                try {
                    Root->SetName(RootName);
                } catch (Exception&) {
                }
            }
            if (RootRegistered) TGlobalRoots::Get().Remove(Root);
        }
        W.UnwatchAll();
    }
};

} // namespace detail

// ---- TReader -------------------------------------------------------------------------------------

TReader::TReader(const TFormDocument& doc) : FDoc(doc) {
    FFileName = doc.FileName;
}

TReader::~TReader() = default;

void TReader::PropertyError(const std::string& detail) const {
    throw EFormReadError(FFileName, FPropLine, detail);
}

std::string TReader::DescribeInstance() const {
    return FComponent ? FComponent->ClassName() : std::string("?");
}

// Run on its own, this read makes a session and finishes or aborts it. When the caller supplied
// FSession, as InitInheritedComponent does, it only resolves this file's references and leaves
// Finish and Abort to the caller. The file's top class must be the root's class or an ancestor of
// it, so an ancestor's file can be read into a descendant instance.
void TReader::ReadRootComponent(TComponent* root) {
    if (!root) throw EReadError("No root component to read into");
    bool standalone = !FSession;
    if (standalone) {
        FOwnSession = std::make_unique<detail::TReadSession>();
        FSession = FOwnSession.get();
    }
    try {
        const TFormObject& top = FDoc.Root;
        FPropLine = top.Line;
        if (top.Kind == TFormObjectKind::Inline) PropertyError("A form file cannot start with 'inline'");
        if (!ClassChainHas(root->ClassType(), top.ClassName))
            PropertyError("The file describes a " + top.ClassName + ", not a " + root->ClassName());
        // Begun before renaming, so the original name is the one saved for Abort.
        FSession->Begin(root);
        // The root is renamed only when the file names it differently, and then to a name nobody
        // else uses.
        if (!top.Name.empty() && !SameText(top.Name, root->GetName())) {
            std::string name = UniqueRootName(root, top.Name);
            try {
                root->SetName(name);
            } catch (Exception& e) {
                PropertyError(e.Message());
            }
            FSession->RootRenamed = true;
        }
        FRoot = root;
        FOwner = root;
        FParent = nullptr;
        FComponent = root;
        FObject = &top;
        root->ReadState(this);
        // Done after the whole file, so references to components declared later in it resolve.
        FSession->ResolveFixups();
        if (standalone) FSession->Finish();
    } catch (...) {
        if (standalone) {
            FSession->Abort();
            FSession = nullptr;
            FOwnSession.reset();
        }
        throw;
    }
    if (standalone) {
        FSession = nullptr;
        FOwnSession.reset();
    }
}

// Reads the instance's own properties from FObject, then each child object. Children get as parent
// the instance's child parent, or else the instance itself. Their owner is the instance's child
// owner if it has one, the instance if it is an inline frame, and otherwise the root. The saved
// context is restored on both the normal and the failing path.
void TReader::ReadData(TComponent* instance) {
    const TFormObject* obj = FObject;
    if (!obj) throw EReadError("ReadData called outside of reading");
    TComponent* saveComponent = FComponent;
    FComponent = instance;
    ReadProperties(instance, obj->Properties, "");
    TComponent* saveOwner = FOwner;
    TComponent* saveParent = FParent;
    FParent = instance->GetChildParent() ? instance->GetChildParent() : instance;
    if (TComponent* o = instance->GetChildOwner())
        FOwner = o;
    else if (instance->ComponentState().Contains(csInline))
        FOwner = instance;
    else
        FOwner = FRoot;
    try {
        for (const TFormObject& child : obj->Children) ReadObject(child);
    } catch (...) {
        FOwner = saveOwner;
        FParent = saveParent;
        FComponent = saveComponent;
        FObject = obj;
        throw;
    }
    FOwner = saveOwner;
    FParent = saveParent;
    FComponent = saveComponent;
    FObject = obj;
}

// An inherited object must already exist in the owner, made by reading an ancestor's file, with a
// matching class chain; it is only re-read. Other objects are created from the class registry.
// Inline frames go through CreateComponent and are taken out of the global roots.
void TReader::ReadObject(const TFormObject& obj) {
    FPropLine = obj.Line;
    FPropName.clear();
    TComponent* comp = nullptr;
    std::string label = obj.Name.empty() ? obj.ClassName : obj.Name;
    if (obj.Kind == TFormObjectKind::Inherited) {
        if (obj.Name.empty()) PropertyError("An inherited component needs a name");
        comp = FOwner ? FOwner->FindComponent(obj.Name) : nullptr;
        if (!comp)
            PropertyError("Ancestor for '" + obj.Name + "' not found in " +
                          (FOwner ? FOwner->ClassName() : "?"));
        if (!ClassChainHas(comp->ClassType(), obj.ClassName))
            PropertyError(obj.Name + " is a " + comp->ClassName() + ", not a " + obj.ClassName);
        FSession->Touch(comp);
    } else {
        TClass cls = GetClass(obj.ClassName);
        if (!cls) PropertyError("Class " + obj.ClassName + " not found");
        if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->Create)
            PropertyError("Cannot create a " + obj.ClassName + " from a form file");
        if (obj.Kind == TFormObjectKind::Inline) {
            // An embedded frame reads its own files while it is constructed; it is not a root that
            // other forms refer to by name.
            comp = CreateComponent(cls, FOwner);
            UnregisterGlobalRoot(comp);
        } else {
            TObject* o = cls->Create(FOwner);
            comp = dynamic_cast<TComponent*>(o);
            if (!comp) {
                delete o;
                PropertyError("Cannot create a " + obj.ClassName + " from a form file");
            }
        }
        // Recorded as created before naming, so a failing SetName still gets the component deleted
        // by Abort.
        FSession->AddCreated(comp);
        FSession->Touch(comp);
        if (obj.Kind == TFormObjectKind::Inline) comp->IncludeState(csInline);
        // Loading before it is named: a control whose caption follows its name (a panel) must not
        // take the name as its caption when the file gives it none.
        comp->IncludeState(csLoading);
        if (!obj.Name.empty()) {
            try {
                comp->SetName(obj.Name);
            } catch (Exception& e) {
                PropertyError(e.Message());
            }
        }
    }
    comp->IncludeState(csLoading);
    comp->IncludeState(csReading);
    FSession->AddLoaded(comp);
    const TFormObject* saveObject = FObject;
    FObject = &obj;
    try {
        comp->ReadState(this);
    } catch (...) {
        FObject = saveObject;
        throw;
    }
    FObject = saveObject;
    comp->ExcludeState(csReading);
    // Applied after the object is read and only when the file gave an index, so the parent's child
    // order follows the file.
    if (obj.Index >= 0 && FParent) FParent->SetChildOrder(comp, obj.Index);
}

void TReader::ReadProperties(TPersistent* instance, const std::vector<TFormProperty>& props,
                             const std::string& prefix) {
    for (const TFormProperty& p : props) ReadProperty(instance, p, prefix);
}

// A dotted name walks through object-valued properties: for "Font.Style", Font is fetched and
// Style set on it. FPropName holds the full path, prefix included, for messages. A name with no
// published property is offered to DefineProperties, with FDefinedName and FDefinedProp telling
// DefineProperty which one to read. That state is saved and restored because defined properties
// can nest through collections.
void TReader::ReadProperty(TPersistent* instance, const TFormProperty& prop, const std::string& prefix) {
    std::string saveName = FPropName;
    int saveLine = FPropLine;
    FPropName = prefix + prop.Name;
    FPropLine = prop.Line;
    auto parts = SplitDots(prop.Name);
    TPersistent* obj = instance;
    auto missing = [&]() {
        PropertyError("Property " + FPropName + " does not exist in " + DescribeInstance());
    };
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const TPropInfo* pi = obj->ClassType()->FindProperty(parts[i]);
        if (!pi || pi->Kind != TTypeKind::Class || !pi->Get) missing();
        TValue v = pi->Get(obj);
        auto* sub = std::get_if<TObject*>(&v);
        auto* next = sub ? dynamic_cast<TPersistent*>(*sub) : nullptr;
        if (!next) PropertyError("Property " + FPropName + " cannot be read: " + parts[i] + " is nil");
        obj = next;
    }
    const std::string& last = parts.back();
    if (const TPropInfo* pi = obj->ClassType()->FindProperty(last)) {
        SetPropValue(obj, pi, prop.Value);
    } else {
        std::string saveDefined = FDefinedName;
        const TFormProperty* saveProp = FDefinedProp;
        bool saveFound = FDefinedFound;
        FDefinedName = last;
        FDefinedProp = &prop;
        FDefinedFound = false;
        try {
            obj->DefineProperties(this);
        } catch (...) {
            FDefinedName = saveDefined;
            FDefinedProp = saveProp;
            FDefinedFound = saveFound;
            throw;
        }
        bool found = FDefinedFound;
        FDefinedName = saveDefined;
        FDefinedProp = saveProp;
        FDefinedFound = saveFound;
        if (!found) missing();
    }
    FPropName = saveName;
    FPropLine = saveLine;
}

namespace {
const char* KindText(TFormValueKind k) {
    switch (k) {
    case TFormValueKind::Integer: return "an integer";
    case TFormValueKind::Float: return "a number";
    case TFormValueKind::String: return "a string";
    case TFormValueKind::Ident: return "an identifier";
    case TFormValueKind::Set: return "a set";
    case TFormValueKind::List: return "a list";
    case TFormValueKind::Collection: return "a collection";
    case TFormValueKind::Binary: return "binary data";
    }
    return "a value";
}
} // namespace

// Converts the form value to the property's type and calls its setter. Object-valued properties
// take a value only when they hold a collection, whose items are replaced. Component references
// are stored as fixups and not set now, except "nil", which is set at once.
void TReader::SetPropValue(TPersistent* obj, const TPropInfo* info, const TFormValue& v) {
    auto invalid = [&](const std::string& why) {
        PropertyError("Invalid property value for " + FPropName + ": " + why);
    };
    auto expected = [&](const char* what) {
        invalid(std::string(what) + " expected, found " + KindText(v.Kind));
    };
    if (info->Kind == TTypeKind::Class) {
        TValue cur = info->Get ? info->Get(obj) : TValue();
        auto* sub = std::get_if<TObject*>(&cur);
        if (auto* coll = sub ? dynamic_cast<TCollection*>(*sub) : nullptr) {
            if (v.Kind != TFormValueKind::Collection) expected("A collection");
            ReadCollectionValue(coll, v);
            return;
        }
        invalid("an object property takes no value; set its properties (" + FPropName + ".Name = ...)");
    }
    if (!info->Set) PropertyError("Property " + FPropName + " is read-only");
    TValue value;
    switch (info->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Int64: {
        int64_t i = 0;
        // Integers may also be given as identifiers when the property has an IntIdents mapping.
        // Integer properties must fit 32 bits, while Int64 accepts any value.
        if (v.Kind == TFormValueKind::Integer)
            i = v.Int;
        else if (v.Kind == TFormValueKind::Ident && info->IntIdents && info->IntIdents->ToInt(v.Str, i))
            ;
        else
            expected("An integer");
        if (info->Kind == TTypeKind::Integer && (i < INT32_MIN || i > INT32_MAX))
            invalid(std::to_string(i) + " is out of range");
        value = i;
        break;
    }
    case TTypeKind::Boolean:
        if (v.Kind != TFormValueKind::Ident) expected("True or False");
        // Booleans are passed to the setter as the integers 1 and 0.
        if (SameText(v.Str, "True"))
            value = int64_t{1};
        else if (SameText(v.Str, "False"))
            value = int64_t{0};
        else
            invalid(v.Str + " is not True or False");
        break;
    case TTypeKind::Enumeration: {
        if (v.Kind != TFormValueKind::Ident) expected("An identifier");
        auto ord = info->Enum ? info->Enum->ValueOf(v.Str) : std::nullopt;
        if (!ord)
            invalid(v.Str + " is not a " + (info->Enum ? info->Enum->Name() : std::string("?")) + " value");
        value = int64_t{*ord};
        break;
    }
    // Each element's ordinal sets one bit, so ordinals from 64 up are rejected. Example: elements
    // with ordinals 0 and 2 give 5.
    case TTypeKind::Set: {
        if (v.Kind != TFormValueKind::Set) expected("A set");
        uint64_t bits = 0;
        for (const auto& e : v.Elements) {
            auto ord = info->Enum ? info->Enum->ValueOf(e) : std::nullopt;
            if (!ord || *ord >= 64)
                invalid(e + " is not a " + (info->Enum ? info->Enum->Name() : std::string("?")) + " value");
            bits |= uint64_t{1} << *ord;
        }
        value = static_cast<int64_t>(bits);
        break;
    }
    case TTypeKind::Float:
        if (v.Kind == TFormValueKind::Float)
            value = v.Float;
        else if (v.Kind == TFormValueKind::Integer)
            value = static_cast<double>(v.Int);
        else
            expected("A number");
        break;
    case TTypeKind::String:
        if (v.Kind != TFormValueKind::String) expected("A string");
        value = v.Str;
        break;
    case TTypeKind::Color: {
        if (v.Kind == TFormValueKind::Integer) {
            // Accepts INT32_MIN to UINT32_MAX, so a 32-bit colour may be written signed or
            // unsigned before ToColor normalises it.
            if (v.Int < INT32_MIN || v.Int > int64_t{UINT32_MAX})
                invalid(std::to_string(v.Int) + " is not a colour");
            value = int64_t{ToColor(v.Int)};
        } else if (v.Kind == TFormValueKind::Ident) {
            TColor c;
            if (!IdentToColor(v.Str, c)) invalid(v.Str + " is not a colour");
            value = int64_t{c};
        } else {
            expected("A colour");
        }
        break;
    }
    case TTypeKind::Component: {
        if (v.Kind != TFormValueKind::Ident) expected("A component name");
        if (SameText(v.Str, "nil")) {
            value = static_cast<TObject*>(nullptr);
            break;
        }
        TFixup f;
        f.Instance = obj;
        f.Prop = info;
        f.Name = v.Str;
        f.Root = FRoot;
        f.Component = FComponent;
        f.File = FFileName;
        f.Line = FPropLine;
        f.PropPath = (FComponent ? FComponent->GetName() + "." : std::string()) + FPropName;
        FSession->Fixups.push_back(std::move(f));
        return;
    }
    case TTypeKind::Method: {
        if (v.Kind != TFormValueKind::Ident) expected("A method name");
        if (SameText(v.Str, "nil")) {
            value = TMethod{};
            break;
        }
        // Handlers are looked up by name on the root's class and bound to the root. A signature
        // mismatch is reported only when both signatures are known.
        const TMethodEntry* m = FRoot ? FRoot->ClassType()->FindMethod(v.Str) : nullptr;
        if (!m)
            PropertyError("Method " + v.Str + " not found in " +
                          (FRoot ? FRoot->ClassName() : std::string("?")));
        if (m->Signature && info->EventType && *m->Signature != *info->EventType)
            invalid("method " + v.Str + " does not have the parameters of " + FPropName);
        value = m->Bind(FRoot);
        if (!std::get<TMethod>(value))
            PropertyError("Method " + v.Str + " cannot be bound to " + FRoot->ClassName());
        break;
    }
    // Never reached with a value: object-valued properties either return or throw above.
    case TTypeKind::Class: break;
    }
    // Setter errors get the same location prefix as ApplyFixup's.
    try {
        info->Set(obj, value);
    } catch (EFormReadError&) {
        throw;
    } catch (Exception& e) {
        e.SetMessage((FFileName.empty() ? "Line " + std::to_string(FPropLine)
                                        : FFileName + "(" + std::to_string(FPropLine) + ")") +
                     ": Error reading " + (FComponent ? FComponent->GetName() + "." : std::string()) +
                     FPropName + ": " + e.Message());
        throw;
    }
}

// Clears the collection, then adds one item for each entry. Item properties are prefixed
// "Columns[2]." and so on, so messages name the item. FPropName is cleared because ReadProperty
// prepends the prefix itself. EndUpdate runs on both paths.
void TReader::ReadCollectionValue(TCollection* coll, const TFormValue& v) {
    coll->BeginUpdate();
    try {
        coll->Clear();
        std::string base = FPropName;
        int index = 0;
        for (const TFormCollectionItem& item : v.CollItems) {
            TCollectionItem* it = coll->Add();
            std::string prefix = base + "[" + std::to_string(index++) + "].";
            std::string saveName = FPropName;
            FPropName.clear();
            for (const TFormProperty& p : item.Properties) ReadProperty(it, p, prefix);
            FPropName = saveName;
        }
    } catch (...) {
        coll->EndUpdate();
        throw;
    }
    coll->EndUpdate();
}

// DefineProperties calls this for every defined property. Only the first whose name matches the
// one ReadProperty seeks is claimed. With no reader it is claimed and its value skipped. Otherwise
// the value cursor is pointed at this property's single value with no open lists, so the reader's
// ReadXxx calls consume it. The old cursor is restored afterwards. A list left open counts as an
// error.
void TReader::DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc&, bool) {
    if (FDefinedFound || !FDefinedProp || !SameText(name, FDefinedName)) return;
    FDefinedFound = true;
    if (!readData) return; // written for compatibility only: the value is skipped
    const TFormValue* saveSingle = FSingle;
    bool saveTaken = FSingleTaken;
    auto saveStack = std::move(FStack);
    FSingle = &FDefinedProp->Value;
    FSingleTaken = false;
    FStack.clear();
    auto restore = [&] {
        FSingle = saveSingle;
        FSingleTaken = saveTaken;
        FStack = std::move(saveStack);
    };
    try {
        readData(this);
    } catch (EFormReadError&) {
        restore();
        throw;
    } catch (Exception& e) {
        restore();
        e.SetMessage((FFileName.empty() ? "Line " + std::to_string(FPropLine)
                                        : FFileName + "(" + std::to_string(FPropLine) + ")") +
                     ": Error reading " + (FComponent ? FComponent->GetName() + "." : std::string()) +
                     FPropName + ": " + e.Message());
        throw;
    } catch (...) {
        restore();
        throw;
    }
    bool unclosed = !FStack.empty();
    restore();
    if (unclosed) PropertyError("Invalid property value for " + FPropName + ": list not read to its end");
}

// Claims a binary property the same way and hands its bytes to the reader as a memory stream.
void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& readData, const TStreamProc&,
                                   bool) {
    if (FDefinedFound || !FDefinedProp || !SameText(name, FDefinedName)) return;
    FDefinedFound = true;
    if (!readData) return;
    const TFormValue& v = FDefinedProp->Value;
    if (v.Kind != TFormValueKind::Binary)
        PropertyError("Invalid property value for " + FPropName + ": binary data expected, found " +
                      KindText(v.Kind));
    TMemoryStream ms(v.Str);
    try {
        readData(ms);
    } catch (EFormReadError&) {
        throw;
    } catch (Exception& e) {
        e.SetMessage((FFileName.empty() ? "Line " + std::to_string(FPropLine)
                                        : FFileName + "(" + std::to_string(FPropLine) + ")") +
                     ": Error reading " + (FComponent ? FComponent->GetName() + "." : std::string()) +
                     FPropName + ": " + e.Message());
        throw;
    }
}

// ---- value cursor ----

const TFormValue* TReader::TakeValue() {
    if (!FStack.empty()) {
        Cursor& c = FStack.back();
        if (c.Index >= c.List->Items.size())
            PropertyError("Invalid property value for " + FPropName + ": unexpected end of list");
        return &c.List->Items[c.Index++];
    }
    if (!FSingle || FSingleTaken)
        PropertyError("Invalid property value for " + FPropName + ": no more values");
    FSingleTaken = true;
    return FSingle;
}

void TReader::ValueError(const char* expected) const {
    PropertyError("Invalid property value for " + FPropName + ": " + expected + " expected");
}

// Looks at the next value without consuming it and returns vaNull at the end. Integers report the
// smallest type that holds them: 100 gives vaInt8, 1000 vaInt16, 100000 vaInt32. A float's suffix
// selects single, currency or date, and no suffix gives extended.
TValueType TReader::NextValue() const {
    const TFormValue* v = nullptr;
    if (!FStack.empty()) {
        const Cursor& c = FStack.back();
        if (c.Index >= c.List->Items.size()) return vaNull;
        v = &c.List->Items[c.Index];
    } else {
        if (!FSingle || FSingleTaken) return vaNull;
        v = FSingle;
    }
    switch (v->Kind) {
    case TFormValueKind::Integer:
        if (v->Int >= -128 && v->Int <= 127) return vaInt8;
        if (v->Int >= -32768 && v->Int <= 32767) return vaInt16;
        if (v->Int >= INT32_MIN && v->Int <= INT32_MAX) return vaInt32;
        return vaInt64;
    case TFormValueKind::Float:
        return v->FloatSuffix == 's'   ? vaSingle
               : v->FloatSuffix == 'c' ? vaCurrency
               : v->FloatSuffix == 'd' ? vaDate
                                       : vaExtended;
    case TFormValueKind::String: return vaString;
    case TFormValueKind::Ident:
        if (SameText(v->Str, "True")) return vaTrue;
        if (SameText(v->Str, "False")) return vaFalse;
        if (SameText(v->Str, "nil")) return vaNil;
        return vaIdent;
    case TFormValueKind::Set: return vaSet;
    case TFormValueKind::List: return vaList;
    case TFormValueKind::Collection: return vaCollection;
    case TFormValueKind::Binary: return vaBinary;
    }
    return vaNull;
}

TValueType TReader::ReadValue() {
    TValueType t = NextValue();
    // Consumes only when a value exists, so reading at the end is not an error here.
    if (t != vaNull) TakeValue();
    return t;
}

bool TReader::EndOfList() const {
    // Outside any list, the end is reached once the single value has been taken.
    if (FStack.empty()) return !FSingle || FSingleTaken;
    return FStack.back().Index >= FStack.back().List->Items.size();
}

void TReader::ReadListBegin() {
    const TFormValue* v = TakeValue();
    if (v->Kind != TFormValueKind::List) ValueError("A list");
    // Nesting is limited to kMaxFormValueDepth lists.
    if (FStack.size() >= static_cast<size_t>(kMaxFormValueDepth)) ValueError("A shallower list");
    FStack.push_back({v, 0});
}

void TReader::ReadListEnd() {
    if (FStack.empty()) ValueError("A list");
    // Every item must be consumed before the list can be closed.
    if (FStack.back().Index < FStack.back().List->Items.size()) ValueError("The end of the list");
    FStack.pop_back();
}

int TReader::ReadInteger() {
    int64_t v = ReadInt64();
    if (v < INT32_MIN || v > INT32_MAX) ValueError("A 32-bit integer");
    return static_cast<int>(v);
}

int64_t TReader::ReadInt64() {
    const TFormValue* v = TakeValue();
    if (v->Kind != TFormValueKind::Integer) ValueError("An integer");
    return v->Int;
}

bool TReader::ReadBoolean() {
    const TFormValue* v = TakeValue();
    if (v->Kind == TFormValueKind::Ident) {
        if (SameText(v->Str, "True")) return true;
        if (SameText(v->Str, "False")) return false;
    }
    // ValueError always throws, so no value is returned here.
    ValueError("True or False");
}

double TReader::ReadFloat() {
    const TFormValue* v = TakeValue();
    if (v->Kind == TFormValueKind::Float) return v->Float;
    if (v->Kind == TFormValueKind::Integer) return static_cast<double>(v->Int);
    ValueError("A number");
}

std::string TReader::ReadString() {
    const TFormValue* v = TakeValue();
    if (v->Kind != TFormValueKind::String) ValueError("A string");
    return v->Str;
}

std::string TReader::ReadIdent() {
    const TFormValue* v = TakeValue();
    if (v->Kind != TFormValueKind::Ident) ValueError("An identifier");
    return v->Str;
}

// Reads a collection value met inside a defined property. The cursor is saved and cleared while
// the items are read through ReadProperty, then restored on both paths.
void TReader::ReadCollection(TCollection* collection) {
    const TFormValue* v = TakeValue();
    if (v->Kind != TFormValueKind::Collection) ValueError("A collection");
    auto saveStack = std::move(FStack);
    const TFormValue* saveSingle = FSingle;
    bool saveTaken = FSingleTaken;
    FStack.clear();
    try {
        ReadCollectionValue(collection, *v);
    } catch (...) {
        FStack = std::move(saveStack);
        FSingle = saveSingle;
        FSingleTaken = saveTaken;
        throw;
    }
    FStack = std::move(saveStack);
    FSingle = saveSingle;
    FSingleTaken = saveTaken;
}

// ---- TWriter -------------------------------------------------------------------------------------

TWriter::TWriter() = default;
TWriter::~TWriter() = default;

// Rebuilds FDoc from the root. With an ancestor, the top object is marked inherited and every
// property is compared against the ancestor. FObjects is the stack of objects being filled, and
// WriteData appends to its top. The root carries csWriting while writing, and its earlier state is
// restored afterwards.
void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
    if (!root) throw EWriteError("No component to write");
    FDoc = TFormDocument();
    FRoot = root;
    FLookupRoot = root;
    FAncestorRoot = ancestor;
    FDoc.Root.Kind = ancestor ? TFormObjectKind::Inherited : TFormObjectKind::Object;
    FDoc.Root.Name = root->GetName();
    FDoc.Root.ClassName = root->ClassName();
    FObjects.assign(1, &FDoc.Root);
    TComponentState saved = root->ComponentState();
    root->IncludeState(csWriting);
    TPersistent* saveAncestor = FAncestor;
    FAncestor = ancestor;
    try {
        root->WriteState(this);
    } catch (...) {
        root->SetComponentState(saved);
        FObjects.clear();
        throw;
    }
    FAncestor = saveAncestor;
    root->SetComponentState(saved);
    FObjects.clear();
}

// Writes the instance's properties against FAncestor, when that is a component, and then each
// child that GetChildren reports relative to the lookup root.
void TWriter::WriteData(TComponent* instance) {
    if (FObjects.empty()) throw EWriteError("WriteData called outside of writing");
    TFormObject* obj = FObjects.back();
    auto* anc = dynamic_cast<TComponent*>(FAncestor);
    WriteProperties(instance, anc, "", obj->Properties);
    TComponent* lookup = FLookupRoot;
    instance->GetChildren([this](TComponent* c) { WriteComponent(c); }, lookup);
}

// Transient components are skipped. The ancestor counterpart is found by name in the ancestor root
// and used only when the class matches or c descends from it, which makes the object inherited. An
// inline frame without a counterpart is compared against a fresh instance built from its own
// files, freed on return. For any inline frame, its children are matched against that ancestor and
// looked up from the frame itself.
void TWriter::WriteComponent(TComponent* c) {
    if (!c || c->ComponentStyle().Contains(csTransient)) return;
    TFormObject obj;
    obj.Name = c->GetName();
    obj.ClassName = c->ClassName();
    TComponent* anc = (FAncestorRoot && !obj.Name.empty()) ? FAncestorRoot->FindComponent(obj.Name) : nullptr;
    if (anc && anc->ClassType() != c->ClassType() && !c->InheritsFrom(anc->ClassType())) anc = nullptr;
    std::unique_ptr<TComponent> freshFrame;
    TComponent* saveAncestorRoot = FAncestorRoot;
    TComponent* saveLookup = FLookupRoot;
    if (anc) {
        obj.Kind = TFormObjectKind::Inherited;
    } else if (c->ComponentState().Contains(csInline)) {
        // An embedded frame is written against a fresh instance made from its own files.
        obj.Kind = TFormObjectKind::Inline;
        freshFrame.reset(CreateComponent(c->ClassType(), nullptr));
        anc = freshFrame.get();
    }
    if (c->ComponentState().Contains(csInline)) {
        FAncestorRoot = anc;
        FLookupRoot = c;
    }
    TPersistent* saveAncestor = FAncestor;
    FAncestor = anc;
    FObjects.push_back(&obj);
    try {
        c->WriteState(this);
    } catch (...) {
        FObjects.pop_back();
        FAncestor = saveAncestor;
        FAncestorRoot = saveAncestorRoot;
        FLookupRoot = saveLookup;
        throw;
    }
    FObjects.pop_back();
    FAncestor = saveAncestor;
    FAncestorRoot = saveAncestorRoot;
    FLookupRoot = saveLookup;
    // Added to the parent only after the component was written in full, so a failure leaves no
    // partial entry.
    FObjects.back()->Children.push_back(std::move(obj));
}

// Joins owner names up to, but not including, the written root: a Button1 owned by Frame1 on the
// root gives "Frame1.Button1". Components under another top owner keep that owner's name, as in
// "Form2.Edit1", which the reader resolves through the registered roots. An unnamed link gives an
// empty path, and the property is then not written.
std::string TWriter::ComponentPath(const TComponent* c) const {
    if (!c) return "nil";
    if (c == FRoot) return c->GetName();
    std::string path = c->GetName();
    if (path.empty()) return {};
    for (const TComponent* p = c->Owner(); p && p != FRoot; p = p->Owner()) {
        if (p->GetName().empty()) return {};
        path = p->GetName() + "." + path;
    }
    return path;
}

// Binds each method of the root's class and its parents to the root and returns the name of the
// first that equals m, or an empty string, which keeps the event from being written.
std::string TWriter::MethodName(const TMethod& m) const {
    if (!m) return {};
    TComponent* root = FRoot;
    for (TClass c = root->ClassType(); c; c = c->Parent)
        for (const TMethodEntry& e : c->OwnMethods)
            if (e.Bind && e.Bind(root) == m) return e.Name;
    return {};
}

// Component references count as equal when they are the same object, or when both have the same
// non-empty name. A null reference differs from a non-null one.
bool TWriter::SameValue(const TPropInfo* info, const TValue& a, const TValue& b) const {
    if (info->Kind == TTypeKind::Component) {
        auto* x = std::get_if<TObject*>(&a);
        auto* y = std::get_if<TObject*>(&b);
        const TComponent* cx = x ? dynamic_cast<const TComponent*>(*x) : nullptr;
        const TComponent* cy = y ? dynamic_cast<const TComponent*>(*y) : nullptr;
        if (!cx || !cy) return cx == cy;
        if (cx == cy) return true;
        // The ancestor's reference names the ancestor's own component: compare by name.
        return SameText(cx->GetName(), cy->GetName()) && !cx->GetName().empty();
    }
    if (info->Kind == TTypeKind::Method) {
        auto* x = std::get_if<TMethod>(&a);
        auto* y = std::get_if<TMethod>(&b);
        if (!x || !y) return false;
        // Two unassigned handlers are equal, and an assigned one differs from an unassigned one.
        if (!*x || !*y) return static_cast<bool>(*x) == static_cast<bool>(*y);
        if (*x == *y) return true;
        // Bound to the ancestor instance: compare handler names.
        std::string nx = MethodName(*x);
        if (nx.empty()) return false;
        for (TClass c = FAncestorRoot ? FAncestorRoot->ClassType() : nullptr; c; c = c->Parent)
            for (const TMethodEntry& e : c->OwnMethods)
                if (e.Bind && e.Bind(FAncestorRoot) == *y) return SameText(e.Name, nx);
        return false;
    }
    return a == b;
}

// Returns false for a value the form cannot express, and the property is then skipped. Example: an
// enumeration ordinal without a name, an unnamed component link, or a handler the root does not
// publish.
bool TWriter::ValueToForm(const TPropInfo* info, const TValue& v, TFormValue& out) const {
    switch (info->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Int64: {
        int64_t i = std::get<int64_t>(v);
        std::string ident;
        // Integers with an identifier mapping are written by name, as the reader accepts them.
        if (info->IntIdents && info->IntIdents->ToIdent(i, ident))
            out = TFormValue::MakeIdent(ident);
        else
            out = TFormValue::MakeInteger(i);
        return true;
    }
    case TTypeKind::Boolean:
        out = TFormValue::MakeIdent(std::get<int64_t>(v) ? "True" : "False");
        return true;
    case TTypeKind::Enumeration: {
        std::string n =
            info->Enum ? info->Enum->NameOf(static_cast<int>(std::get<int64_t>(v))) : std::string();
        if (n.empty()) return false;
        out = TFormValue::MakeIdent(n);
        return true;
    }
    case TTypeKind::Set: {
        auto bits = static_cast<uint64_t>(std::get<int64_t>(v));
        std::vector<std::string> elems;
        // Only bits with element names are written, and unnamed bits are dropped.
        for (int i = 0; i < 64; ++i)
            if (bits & (uint64_t{1} << i)) {
                std::string n = info->Enum ? info->Enum->NameOf(i) : std::string();
                if (!n.empty()) elems.push_back(n);
            }
        out = TFormValue::MakeSet(std::move(elems));
        return true;
    }
    case TTypeKind::Float: out = TFormValue::MakeFloat(std::get<double>(v)); return true;
    case TTypeKind::String: out = TFormValue::MakeString(std::get<std::string>(v)); return true;
    case TTypeKind::Color: {
        TColor c = ToColor(std::get<int64_t>(v));
        std::string n = ColorToIdent(c);
        // Named colours are written as identifiers and the rest as signed 32-bit integers.
        out = n.empty() ? TFormValue::MakeInteger(static_cast<int32_t>(c)) : TFormValue::MakeIdent(n);
        return true;
    }
    case TTypeKind::Component: {
        auto* o = std::get_if<TObject*>(&v);
        const TComponent* c = o ? dynamic_cast<const TComponent*>(*o) : nullptr;
        std::string path = c ? ComponentPath(c) : std::string("nil");
        if (path.empty()) return false;
        out = TFormValue::MakeIdent(path);
        return true;
    }
    case TTypeKind::Method: {
        const TMethod& m = std::get<TMethod>(v);
        std::string n = m ? MethodName(m) : std::string("nil");
        if (n.empty()) return false;
        out = TFormValue::MakeIdent(n);
        return true;
    }
    case TTypeKind::Class: return false;
    }
    return false;
}

// Items are written without an ancestor, so each shows every stored property that differs from its
// default.
TFormValue TWriter::CollectionValue(TCollection* coll) {
    TFormValue v = TFormValue::MakeCollection();
    TPersistent* saveAncestor = FAncestor;
    for (int i = 0; i < coll->Count(); ++i) {
        TFormCollectionItem item;
        WriteProperties(coll->Items(i), nullptr, "", item.Properties);
        v.CollItems.push_back(std::move(item));
    }
    FAncestor = saveAncestor;
    return v;
}

// An ancestor of an unrelated class is ignored. For each property with a getter whose Stored test
// allows it, the ancestor's property is used only if it has the same kind.
void TWriter::WriteProperties(TPersistent* instance, TPersistent* ancestor, const std::string& prefix,
                              std::vector<TFormProperty>& out) {
    if (ancestor && !instance->InheritsFrom(ancestor->ClassType()) &&
        !ancestor->InheritsFrom(instance->ClassType()))
        ancestor = nullptr;
    for (const TPropInfo* pi : instance->ClassType()->Properties()) {
        if (pi->Stored && !pi->Stored(instance)) continue;
        if (!pi->Get) continue;
        const TPropInfo* api = ancestor ? ancestor->ClassType()->FindProperty(pi->Name) : nullptr;
        if (api && api->Kind != pi->Kind) api = nullptr;
        if (pi->Kind == TTypeKind::Class) {
            TValue sv = pi->Get(instance);
            auto* so = std::get_if<TObject*>(&sv);
            auto* sub = so ? dynamic_cast<TPersistent*>(*so) : nullptr;
            if (!sub) continue;
            TPersistent* ancSub = nullptr;
            if (api && api->Get) {
                TValue av = api->Get(ancestor);
                auto* ao = std::get_if<TObject*>(&av);
                ancSub = ao ? dynamic_cast<TPersistent*>(*ao) : nullptr;
            }
            // A collection is written whole. With an ancestor collection it is written only when
            // the rendered values differ. Without one it is written only when it has items.
            if (auto* coll = dynamic_cast<TCollection*>(sub)) {
                TFormValue val = CollectionValue(coll);
                if (auto* ancColl = dynamic_cast<TCollection*>(ancSub)) {
                    TComponent* saveRoot = FRoot;
                    TFormValue ancVal;
                    // The ancestor's collection is rendered against the ancestor root, so its
                    // component paths and handler names resolve there.
                    if (FAncestorRoot) FRoot = FAncestorRoot;
                    try {
                        ancVal = CollectionValue(ancColl);
                    } catch (...) {
                        FRoot = saveRoot;
                        throw;
                    }
                    FRoot = saveRoot;
                    if (val == ancVal) continue;
                } else if (coll->Count() == 0) {
                    continue;
                }
                TFormProperty p;
                p.Name = prefix + pi->Name;
                p.Value = std::move(val);
                out.push_back(std::move(p));
            } else {
                // Other objects are flattened into dotted names such as "Font.Style", which
                // ReadProperty walks back.
                WriteProperties(sub, ancSub, prefix + pi->Name + ".", out);
            }
            continue;
        }
        if (!pi->Set) continue;
        TValue v = pi->Get(instance);
        // Read-only properties are skipped. A value equal to the ancestor's is skipped, and
        // without an ancestor, one equal to the default or an unassigned handler is skipped.
        if (api) {
            if (SameValue(pi, v, api->Get(ancestor))) continue;
        } else if (pi->HasDefault && v == pi->Default) {
            continue;
        } else if (pi->Kind == TTypeKind::Method && !std::get<TMethod>(v)) {
            continue;
        }
        TFormProperty p;
        if (!ValueToForm(pi, v, p.Value)) continue;
        p.Name = prefix + pi->Name;
        out.push_back(std::move(p));
    }
    // Then the defined properties, compared with the ancestor's counterpart.
    TPersistent* saveAncestor = FAncestor;
    // DefineProperties then sees this instance's ancestor, as TStrings does through Ancestor(),
    // and its calls append to the same output under the same prefix.
    std::vector<TFormProperty>* saveProps = FProps;
    std::string savePrefix = FPrefix;
    FAncestor = ancestor;
    FProps = &out;
    FPrefix = prefix;
    try {
        instance->DefineProperties(this);
    } catch (...) {
        FAncestor = saveAncestor;
        FProps = saveProps;
        FPrefix = savePrefix;
        throw;
    }
    FAncestor = saveAncestor;
    FProps = saveProps;
    FPrefix = savePrefix;
}

// Runs the writer proc into a fresh value buffer. It must leave exactly one top-level value with
// all lists closed; TStrings, for instance, writes one list. The outer buffer is restored on both
// paths.
void TWriter::DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
    if (!hasData || !writeData || !FProps) return;
    auto saveValues = std::move(FValues);
    auto saveStack = std::move(FValueStack);
    FValues.clear();
    FValueStack.clear();
    auto restore = [&] {
        FValues = std::move(saveValues);
        FValueStack = std::move(saveStack);
    };
    try {
        writeData(this);
    } catch (...) {
        restore();
        throw;
    }
    bool ok = FValueStack.empty() && FValues.size() == 1;
    TFormValue v = ok ? std::move(FValues.front()) : TFormValue();
    restore();
    if (!ok) throw EWriteError("Defined property " + name + " must write exactly one value");
    TFormProperty p;
    p.Name = FPrefix + name;
    p.Value = std::move(v);
    FProps->push_back(std::move(p));
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
    // The stream's bytes become one binary value.
    if (!hasData || !writeData || !FProps) return;
    TMemoryStream ms;
    writeData(ms);
    TFormProperty p;
    p.Name = FPrefix + name;
    p.Value = TFormValue::MakeBinary(std::string(ms.Bytes()));
    FProps->push_back(std::move(p));
}

// A value goes into the innermost open list, or becomes a top-level value when no list is open.
void TWriter::Emit(TFormValue v) {
    if (!FValueStack.empty())
        FValueStack.back().Items.push_back(std::move(v));
    else
        FValues.push_back(std::move(v));
}

void TWriter::WriteListBegin() {
    FValueStack.push_back(TFormValue::MakeList());
}

// A closed list becomes an item of the enclosing list or a top-level value, so nested lists build
// from the inside out.
void TWriter::WriteListEnd() {
    if (FValueStack.empty()) throw EWriteError("WriteListEnd without WriteListBegin");
    TFormValue v = std::move(FValueStack.back());
    FValueStack.pop_back();
    Emit(std::move(v));
}

void TWriter::WriteInteger(int64_t value) {
    Emit(TFormValue::MakeInteger(value));
}
void TWriter::WriteBoolean(bool value) {
    Emit(TFormValue::MakeIdent(value ? "True" : "False"));
}
void TWriter::WriteFloat(double value) {
    FormatFormFloat(value); // rejects values the format cannot hold
    Emit(TFormValue::MakeFloat(value));
}
void TWriter::WriteString(const std::string& value) {
    Emit(TFormValue::MakeString(value));
}
void TWriter::WriteIdent(const std::string& value) {
    // Only the first dotted segment is checked as an identifier.
    if (!IsValidIdent(SplitDots(value).front())) throw EWriteError("Invalid identifier '" + value + "'");
    Emit(TFormValue::MakeIdent(value));
}
void TWriter::WriteCollection(TCollection* collection) {
    Emit(CollectionValue(collection));
}

// ---- free functions ------------------------------------------------------------------------------

bool InitInheritedComponent(TComponent* instance, TClass rootAncestor, TClass lastClass) {
    // Reads the forms of each class from lastClass, or the instance's class, up to but not
    // including rootAncestor, ancestors first, all into the same instance and one session, so
    // later files change what earlier ones set. Example: TForm2 derived from TForm1 derived from
    // rootAncestor reads TForm1's form, then TForm2's. Classes without a form resource are
    // skipped. With none found the result is false and nothing is finished. Any failure aborts
    // every file read so far.
    if (!instance) return false;
    std::vector<TClass> chain;
    TClass start = lastClass ? lastClass : instance->ClassType();
    if (!instance->InheritsFrom(start)) return false;
    for (TClass c = start; c && c != rootAncestor; c = c->Parent) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    detail::TReadSession session;
    bool found = false;
    try {
        for (TClass c : chain) {
            auto res = FindResource(c->Name, kFormResourceType);
            if (!res) continue;
            found = true;
            std::string file = ResourceFileName(c->Name, kFormResourceType);
            // The fallback name serves error messages only.
            if (file.empty()) file = c->Name + ".qfm";
            TFormDocument doc =
                ParseForm(std::string_view(reinterpret_cast<const char*>(res->data()), res->size()), file);
            TReader reader(doc);
            reader.FSession = &session;
            reader.ReadRootComponent(instance);
        }
        if (found) session.Finish();
    } catch (...) {
        session.Abort();
        throw;
    }
    return found;
}

void ReadComponentRes(const std::string& resName, TComponent* instance) {
    auto res = FindResource(resName, kFormResourceType);
    if (!res) throw EResNotFound("Resource " + resName + " not found");
    std::string file = ResourceFileName(resName, kFormResourceType);
    if (file.empty()) file = resName + ".qfm";
    ReadComponentText(std::string_view(reinterpret_cast<const char*>(res->data()), res->size()), instance,
                      file);
}

void ReadComponentText(std::string_view text, TComponent* root, const std::string& fileName) {
    TFormDocument doc = ParseForm(text, fileName);
    TReader reader(doc);
    reader.ReadRootComponent(root);
}

void ReadComponentFile(const std::string& fileName, TComponent* root) {
    TFileStream f(fileName, fmOpenRead);
    std::string text = f.ReadAll();
    // Only the file name part appears in error messages.
    ReadComponentText(text, root, std::filesystem::path(fileName).filename().string());
}

// Creates the root from the class the file names, with the given owner, and deletes it if reading
// fails.
TComponent* ReadComponent(std::string_view text, TComponent* owner, const std::string& fileName) {
    TFormDocument doc = ParseForm(text, fileName);
    TClass cls = GetClass(doc.Root.ClassName);
    if (!cls) throw EFormReadError(fileName, doc.Root.Line, "Class " + doc.Root.ClassName + " not found");
    if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->Create)
        throw EFormReadError(fileName, doc.Root.Line,
                             "Cannot create a " + doc.Root.ClassName + " from a form file");
    TObject* o = cls->Create(owner);
    auto* root = dynamic_cast<TComponent*>(o);
    if (!root) {
        delete o;
        throw EFormReadError(fileName, doc.Root.Line,
                             "Cannot create a " + doc.Root.ClassName + " from a form file");
    }
    try {
        TReader reader(doc);
        reader.ReadRootComponent(root);
    } catch (...) {
        delete root;
        throw;
    }
    return root;
}

// Runs AfterConstruction on the new component and deletes it if that throws.
TComponent* CreateComponent(TClass cls, TComponent* owner) {
    if (!cls || !cls->Create)
        throw EInvalidOperation("Cannot create an instance of " + (cls ? cls->Name : "nil"));
    TObject* o = cls->Create(owner);
    auto* c = dynamic_cast<TComponent*>(o);
    if (!c) {
        delete o;
        throw EInvalidOperation(cls->Name + " is not a component class");
    }
    try {
        c->AfterConstruction();
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

std::string WriteComponent(TComponent* root, TComponent* ancestor) {
    TWriter w;
    w.WriteDescendent(root, ancestor);
    return w.Text();
}

// The text is written and flushed to a temporary file, and only then renamed to the target name.
// If the rename fails, the temporary file is removed and the error reports the system's reason.
void WriteComponentFile(const std::string& fileName, TComponent* root, TComponent* ancestor) {
    std::string text = WriteComponent(root, ancestor);
    std::string tmp = fileName + ".tmp";
    {
        TFileStream f(tmp, fmCreate);
        f.WriteString(text);
        f.Flush();
    }
    if (std::rename(tmp.c_str(), fileName.c_str()) != 0) {
        int err = errno;
        std::remove(tmp.c_str());
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(err));
    }
}

void RegisterGlobalRoot(TComponent* root) {
    if (root) TGlobalRoots::Get().Add(root);
}

void UnregisterGlobalRoot(TComponent* root) {
    if (root) TGlobalRoots::Get().Remove(root);
}

TComponent* FindGlobalComponent(std::string_view name) {
    return TGlobalRoots::Get().Find(name);
}

// The first segment is looked up among the root's owned components, then as the root's own name,
// then among the registered roots. Each later segment is looked up among the previous component's
// owned components. Example: "Form2.Panel1.Edit1". Any miss gives null.
TComponent* FindNestedComponent(TComponent* root, std::string_view path) {
    auto parts = SplitDots(path);
    TComponent* cur = nullptr;
    if (root) {
        cur = root->FindComponent(parts[0]);
        if (!cur && SameText(root->GetName(), parts[0])) cur = root;
    }
    if (!cur) cur = TGlobalRoots::Get().Find(parts[0]);
    for (size_t i = 1; cur && i < parts.size(); ++i) cur = cur->FindComponent(parts[i]);
    return cur;
}

// The number of references from any read still waiting for their root to load.
int PendingGlobalFixups() {
    return static_cast<int>(TGlobalRoots::Get().Pending.size());
}

} // namespace qel
