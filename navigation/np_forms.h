#pragma once
// Automatic view and edit forms that a navigation toolbar opens on its data source, and their registry.
//
// TqelnpAutoForm is the common base: it checks the data source, shows the dataset's name and state in
// its caption (following the data source's state changes), applies the popup form style and, used
// modally, posts or cancels the record when it closes. The registry (GetnpFormFactory) maps the name of
// an automatic form class to the class actually created, so an application can substitute its own:
//
//   GetnpFormFactory()->RegisterFormClass<TMyEditGrid>();                    // a class for itself
//   GetnpFormFactory()->RegisterFormReplacement<TqelnfDataSourceEditGrid, TMyEditGrid>();
//   TqelnpAutoForm* f = GetnpFormFactory()->CreateFormInstance("TqelnfDataSourceEditGrid", args);
#include <functional>
#include <map>
#include <string>

#include "foundation/base_forms.h"
#include "navigation/nav_container.h"

namespace qel {

class TqelnpAutoForm;

// Called with a new automatic form (and the caller's user data) once it is built.
using TqelnpCreateCallback = std::function<void(TqelnpAutoForm* form, void* userData)>;
// Called after a modal run with the form and its modal result.
using TqelnpExecuteCallback = std::function<void(TqelnpAutoForm* form, int modalResult, void* userData)>;

// Everything an automatic form is constructed with.
struct TqelnpAutoFormArgs {
    TComponent* Owner = nullptr;
    TqelnpCreateCallback OnCreated;
    void* UserData = nullptr;
    int HelpContext = 0;
    bool PostOnClose = false;
    bool ReadOnly = false;
    TqelPopupFormStyle Style = pfsNormal;
    TDataSource* DataSource = nullptr;
    TqelNavContainerIntf* Container = nullptr; // the navigation toolbar or panel that opened it, if any
};

class TqelnpAutoForm : public TqelnpApplicationForm {
    QEL_CLASS(TqelnpAutoForm, TqelnpApplicationForm)
    // Raises EqelNavPanelException ("datasource nil", "dataset nil", "dataset inactive") before anything
    // is built when the data source cannot be shown.
    explicit TqelnpAutoForm(const TqelnpAutoFormArgs& args);
    ~TqelnpAutoForm() override;
    void AfterConstruction() override;

    // Shows the form modally, reports the result to `callback`, then (post-on-close and writable) posts
    // the record on OK or cancels it on Cancel. The form is released in every case.
    virtual int Execute(const TqelnpExecuteCallback& callback = nullptr, void* userData = nullptr);
    // Sets the caption from the dataset's state.
    virtual void StateChanged();
    // Raises EqelNavPanelException unless `source` has an open dataset.
    static void CheckDataSource(TDataSource* source);

    TDataSource* DataSource() const { return FDataSource; }
    TqelNavContainerIntf* Container() const { return FContainer; }
    bool ReadOnly() const { return FReadOnly; }
    bool PostOnClose() const { return FPostOnClose; }
    TqelPopupFormStyle PopupStyle() const { return FStyle; }
    const std::string& CaptionBase() const { return FCaptionBase; }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Descendants call this at the end of their constructors: runs the creation callback.
    void Created();

private:
    void SourceStateChange(TObject* sender);
    void RestoreStateChange();

    TDataSource* FDataSource = nullptr;
    TNotifyEvent FSavedStateChange;
    bool FChained = false;
    std::string FCaptionBase;
    TqelNavContainerIntf* FContainer = nullptr;
    bool FReadOnly = false;
    bool FPostOnClose = false;
    TqelPopupFormStyle FStyle = pfsNormal;
    TqelnpCreateCallback FOnCreated;
    void* FUserData = nullptr;
};

// Builds an automatic form of one class from the construction arguments.
using TqelnpFormMaker = std::function<TqelnpAutoForm*(const TqelnpAutoFormArgs& args)>;

class TqelnpFormFactory : public TObject {
    QEL_CLASS(TqelnpFormFactory, TObject)
    TqelnpFormFactory() = default;

    // Registers `cls` under its own name.
    void RegisterFormClass(TClass cls, TqelnpFormMaker maker);
    template <class T>
    void RegisterFormClass() {
        RegisterFormClass(T::StaticClass(), MakerOf<T>());
    }
    // Registers `replacement` to be created wherever `base` is asked for. Raises Exception ("Form
    // Factory error: TX does not inherit from TY") and changes nothing when it does not descend from it.
    void RegisterFormReplacement(TClass base, TClass replacement, TqelnpFormMaker maker);
    template <class Base, class T>
    void RegisterFormReplacement() {
        RegisterFormReplacement(Base::StaticClass(), T::StaticClass(), MakerOf<T>());
    }
    // The same by the base class's name, for automatic form kinds whose class is not linked in.
    void RegisterFormReplacement(const std::string& baseName, TClass replacement, TqelnpFormMaker maker);
    void UnregisterFormClass(TClass base);
    void UnregisterFormClass(const std::string& baseName);
    // The class created for `base` (by name, case-insensitive), or null.
    TClass FindFormClass(TClass base) const;
    TClass FindFormClass(const std::string& baseName) const;
    // A new form of the class registered for the base, or null when none is.
    TqelnpAutoForm* CreateFormInstance(const std::string& baseName, const TqelnpAutoFormArgs& args) const;
    TqelnpAutoForm* CreateFormInstance(TClass base, const TqelnpAutoFormArgs& args) const;
    int Count() const { return static_cast<int>(FForms.size()); }

    template <class T>
    static TqelnpFormMaker MakerOf() {
        return [](const TqelnpAutoFormArgs& a) -> TqelnpAutoForm* {
            auto* f = new T(a);
            f->AfterConstruction();
            return f;
        };
    }

private:
    struct TLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct TEntry {
        TClass Class = nullptr;
        TqelnpFormMaker Maker;
    };
    std::map<std::string, TEntry, TLess> FForms;
};

// The registry, made on first use and freed at program end.
TqelnpFormFactory* GetnpFormFactory();

// The class names of the automatic form kinds a navigation toolbar opens (0 grid, 1 horizontal grid,
// 2 record, 3 record and grid; any other kind is a grid).
const char* AutoFormClassName(int kind);

} // namespace qel
