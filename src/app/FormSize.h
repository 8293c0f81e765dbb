#pragma once
// TFormSize: keeps a window's position, size and maximized state between runs, in an INI
// file, in the user's registry or in a table of the engine; optionally makes the window
// stick to the edges of the work area while it moves, and lets the user drag it by its
// client area.
//
// The component watches its window through an event filter for its whole life:
// - the window's native surface about to be destroyed (an accepted close, or the window
//   deleted while shown) writes the placement when SavePosition is set;
// - a move of the shown window in its normal state runs the magnet when Magnet is set;
// - a left press on the window's own client area (not on a child that takes the press)
//   drags the window when DragAlways is set.
// A failure while writing at that moment is swallowed, as nothing may leave an event
// handler; every other read or write lets its failure reach the caller (EFormSizeError for
// a file or key that could not be written, EngineError for the table).
#include "util/Erreur.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class EdbTable;
class QWidget;
class TFormSize;

// A window placement that could not be written, or a component set on what is not a form.
class EFormSizeError : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

enum TPersistLocation { plIniFile, plRegistry, plDatabase };

// The field names of the table variant. FieldWindowState is kept and copied, but neither
// reading nor writing uses it.
class TDataBinding {
public:
    explicit TDataBinding(TFormSize* formSize = nullptr) : FFormSize(formSize) {}
    TDataBinding(const TDataBinding&) = delete;
    TDataBinding& operator=(const TDataBinding&) = delete;

    // Copies the eight field names; the owning component stays.
    void Assign(const TDataBinding& source);

    TFormSize* FormSize() const { return FFormSize; }
    QString FieldPosX() const { return FFieldPosX; }
    QString FieldPosY() const { return FFieldPosY; }
    QString FieldSizeWidth() const { return FFieldSizeWidth; }
    QString FieldSizeHeight() const { return FFieldSizeHeight; }
    QString FieldFormName() const { return FFieldFormName; }
    QString FieldUser() const { return FFieldUser; }
    QString FieldMachine() const { return FFieldMachine; }
    QString FieldWindowState() const { return FFieldWindowState; }
    void setFieldPosX(const QString& v) { FFieldPosX = v; }
    void setFieldPosY(const QString& v) { FFieldPosY = v; }
    void setFieldSizeWidth(const QString& v) { FFieldSizeWidth = v; }
    void setFieldSizeHeight(const QString& v) { FFieldSizeHeight = v; }
    void setFieldFormName(const QString& v) { FFieldFormName = v; }
    void setFieldUser(const QString& v) { FFieldUser = v; }
    void setFieldMachine(const QString& v) { FFieldMachine = v; }
    void setFieldWindowState(const QString& v) { FFieldWindowState = v; }

private:
    TFormSize* FFormSize;
    QString FFieldUser;
    QString FFieldSizeWidth;
    QString FFieldPosX;
    QString FFieldPosY;
    QString FFieldMachine;
    QString FFieldFormName;
    QString FFieldSizeHeight;
    QString FFieldWindowState;
};

// Follows a table of the engine (the program has no separate data-source object: the
// table is the data source) and raises OnActiveChanged each time it opens or closes, and
// when linking or unlinking changes whether an open table is linked. A table destroyed
// while linked is simply forgotten.
class TFormSizeDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFormSizeDataLink(QObject* parent = nullptr) : QObject(parent) {}

    EdbTable* DataSource() const { return m_table; }
    void setDataSource(EdbTable* table);
    // A table is linked and open.
    bool Active() const { return m_actif; }

    std::function<void()> OnActiveChanged;

protected:
    virtual void ActiveChanged();

private:
    void suivreEtat();

    EdbTable* m_table = nullptr;
    bool m_actif = false;
    QMetaObject::Connection m_ouverture, m_destruction;
};

class TFormSize : public QObject {
    Q_OBJECT
public:
    // The owner must be a window (a top-level widget) without a TFormSize yet; otherwise
    // EFormSizeError "Control parent must be a form!" or "The form already contains a
    // TFormSize component". The component becomes the owner's child.
    explicit TFormSize(QObject* owner);
    ~TFormSize() override;

    // To call once the owner's properties and this component's are set: reads the
    // placement when SavePosition or SaveSize is set.
    virtual void Loaded();
    // 1, 4, 0, 0 from the highest byte down.
    virtual quint32 GetVersionNumber() const;

    // Read or write the placement as if SavePosition and SaveSize were both set.
    void LoadFormSettings();
    void SaveFormSettings();

    TDataBinding& DataBinding() { return *FDataBinding; }
    const TDataBinding& DataBinding() const { return *FDataBinding; }
    void setDataBinding(const TDataBinding& binding) { FDataBinding->Assign(binding); }
    EdbTable* DataSource() const;
    void setDataSource(EdbTable* table);
    bool DragAlways() const { return FDragAlways; }
    void setDragAlways(bool v) { FDragAlways = v; }
    TPersistLocation Location() const { return FLocation; }
    void setLocation(TPersistLocation v) { FLocation = v; }
    bool Magnet() const { return FMagnet; }
    void setMagnet(bool v) { FMagnet = v; }
    int MagnetDistance() const { return FMagnetDistance; }
    void setMagnetDistance(int v) { FMagnetDistance = v; }
    bool SavePosition() const { return FSavePosition; }
    void setSavePosition(bool v) { FSavePosition = v; }
    bool SaveSize() const { return FSaveSize; }
    void setSaveSize(bool v) { FSaveSize = v; }
    bool SaveUser() const { return FSaveUser; }
    void setSaveUser(bool v) { FSaveUser = v; }
    bool SaveMachine() const { return FSaveMachine; }
    void setSaveMachine(bool v) { FSaveMachine = v; }
    // INI file (a Windows path: ".\FORM.INI" is FORM.INI in the current folder) or registry
    // key below the user's root ("Software\Orvane\RORUZO").
    QString SaveName() const { return FSaveName; }
    void setSaveName(const QString& v) { FSaveName = v; }
    // Section of the INI file or sub-key of the registry key, before the user's and the
    // computer's names; the owner's object name at first.
    QString SaveKey() const { return FSaveKey; }
    void setSaveKey(const QString& v) { FSaveKey = v; }
    // "1.4.0.0"; read only.
    QString Version() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Both do nothing while SaveName or SaveKey is empty.
    void ReadPlacement();
    void WritePlacement();
    // The window's events: the magnet, the write at the end, the drag. True when the event
    // must go no further.
    bool HookWndProc(QEvent* event);

private:
    struct Magasin;
    Magasin magasin() const;
    QString clePlacement() const;
    void enregistrementDeLaTable(QStringList& champs, QVariantList& valeurs) const;
    void avecToutEnregistre(const std::function<void()>& lireOuEcrire);

    QPointer<QWidget> m_fenetre;
    bool FSaveMachine = false;
    bool FSaveUser = false;
    bool FSavePosition = true;
    bool FSaveSize = true;
    QString FSaveName;
    QString FSaveKey;
    bool FDragAlways = false;
    bool FMagnet = false;
    int FMagnetDistance = 32;
    TPersistLocation FLocation = plIniFile;
    std::unique_ptr<TFormSizeDataLink> FDataLink;
    std::unique_ptr<TDataBinding> FDataBinding;

    bool m_aimantage = false;   // the magnet's own move is not snapped again
    bool m_glissement = false;  // dragging by hand where the window system cannot
    QPoint m_prise;             // the pointer's offset from the window's corner
};
