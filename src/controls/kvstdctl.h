// The program's own input controls: edit, numeric edit, combo box, check box, radio button, and
// a list box with select-all.
//
// The five input controls share one contract the definition windows build on: after loading an
// object the window calls Save on each control; when compiling it asks IsChanged to decide which
// clauses to generate and IsNull to find a required field left empty. They also share the
// keyboard behaviour of the windows: Enter moves to the next control (WantReturns), the arrow
// keys leave an edit at its edges (WantArrow), and a disabled edit shows the button-face colour.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <functional>

// Case conversion of typed text (the edit controls' CharCase).
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// Moves the focus from Control to the next (Next true) or previous control of its window that
// takes the focus by Tab, as the dialog manager does for WM_NEXTDLGCTL.
void KvFocusNextControl(QWidget *Control, bool Next);

// Shared key handling of the input controls. Returns true when the key was used.
// EdgeLeft/EdgeRight tell whether Left/Right leave the control at this moment.
bool KvHandleInputKey(QWidget *Control, QKeyEvent *Event, bool WantReturns, bool WantArrow,
                      bool UpDown, bool EdgeLeft, bool EdgeRight);

// F4 and Alt+Down, the keys that drop Combo's list down, close it again while it is down and
// take the item marked in it, as Enter does; the focus stays in the box.
void KvListKeysCloseList(QComboBox *Combo);

// The keys of a combo box's open list, for an event filter that sees the events of Watched: F4
// and Alt+Down close the list taking the marked item, as Enter does, and Enter takes it and goes
// no further (the box keeps the focus; it moves on by Enter only with the list closed). True
// when the event was used. KvListKeysCloseList watches one box by it, the keys every window
// shares every box of the program.
bool KvListCloseKey(QObject *Watched, QEvent *Event);

// Makes Box (an edit, or an editable combo box) a search or filter box: Enter in it runs Search,
// the search its button runs, and goes no further (it does not move the focus as Enter does in the
// other input controls). Search runs under the event guard.
void KvSetSearchBox(QWidget *Box, std::function<void()> Search);

class TkvStrEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TkvStrEdit(QWidget *parent = nullptr);

    void Save() { FSaveValue = text(); }
    bool IsChanged() const { return text() != FSaveValue; }
    bool IsNull() const { return text().trimmed().isEmpty(); }
    QString SaveValue() const { return FSaveValue; }
    void SetSaveValue(const QString &Value) { FSaveValue = Value; }

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    bool WantArrow() const { return FWantArrow; }
    void SetWantArrow(bool Value) { FWantArrow = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value);

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

    QString FSaveValue;
    bool FAutoSave = false;
    bool FWantArrow = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
    TEditCharCase FCharCase = ecNormal;
};

// Numeric edit: digits and one period (the last one typed); one leading minus with AllowMinus.
class TkvNumEdit : public TkvStrEdit {
    Q_OBJECT
public:
    explicit TkvNumEdit(QWidget *parent = nullptr);

    bool AllowMinus() const { return FAllowMinus; }
    void SetAllowMinus(bool Value) { FAllowMinus = Value; }

    // The text as a number; 0 when it is not one (also for an empty text).
    double ValueFloat() const;
    void SetValueFloat(double Value);
    // ValueFloat rounded to the nearest integer, halves to the even neighbour.
    int ValueInt() const;
    void SetValueInt(int Value);

    // The filter applied to every new text.
    static QString FilterText(const QString &Text, bool AllowMinus);

protected:
    void focusInEvent(QFocusEvent *e) override;

private:
    void ApplyFilter();
    void SetValueText(const QString &ValueText, bool Ok);
    bool FAllowMinus = false;
    bool FFiltering = false;
};

class TkvComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TkvComboBox(QWidget *parent = nullptr);

    void Save() { FSaveValue = currentText(); }
    bool IsChanged() const { return currentText() != FSaveValue; }
    bool IsNull() const { return currentText().trimmed().isEmpty(); }
    QString SaveValue() const { return FSaveValue; }
    void SetSaveValue(const QString &Value) { FSaveValue = Value; }

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    bool WantArrow() const { return FWantArrow; }
    void SetWantArrow(bool Value) { FWantArrow = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value);
    // A drop-down list chooses among its items only (not editable).
    bool IsDropDownList() const { return !isEditable(); }

    // Called before the list drops down (lists filled on demand).
    std::function<void()> OnDropDown;
    void showPopup() override;

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString FSaveValue;
    bool FAutoSave = false;
    bool FWantArrow = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
    TEditCharCase FCharCase = ecNormal;
};

class TkvCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TkvCheckBox(QWidget *parent = nullptr);
    explicit TkvCheckBox(const QString &Text, QWidget *parent = nullptr);

    void Save() { FSaveValue = checkState(); }
    bool IsChanged() const { return checkState() != FSaveValue; }
    Qt::CheckState SaveValue() const { return FSaveValue; }
    void SetSaveValue(Qt::CheckState Value) { FSaveValue = Value; }

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    bool WantArrow() const { return FWantArrow; } // kept for the common contract; no effect
    void SetWantArrow(bool Value) { FWantArrow = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    Qt::CheckState FSaveValue = Qt::Unchecked;
    bool FAutoSave = false;
    bool FWantArrow = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
};

class TkvRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TkvRadioButton(QWidget *parent = nullptr);
    explicit TkvRadioButton(const QString &Text, QWidget *parent = nullptr);

    void Save() { FSaveValue = isChecked(); }
    bool IsChanged() const { return isChecked() != FSaveValue; }
    bool SaveValue() const { return FSaveValue; }
    void SetSaveValue(bool Value) { FSaveValue = Value; }

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    bool WantArrow() const { return FWantArrow; } // kept for the common contract; no effect
    void SetWantArrow(bool Value) { FWantArrow = Value; }
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }

protected:
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool FSaveValue = false;
    bool FAutoSave = false;
    bool FWantArrow = true;
    bool FWantReturns = true;
    bool FWantTabs = false;
};

// List box that answers the main window's select-all request.
class TkvListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TkvListBox(QWidget *parent = nullptr);
    // The select-all request (start 0, end -1): selects every item when several may be selected.
    Q_INVOKABLE void EMSetSel(int Start, int End);
};
