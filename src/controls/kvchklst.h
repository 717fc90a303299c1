// List box whose items each carry two check boxes before the text: a left one (a privilege) and a
// right one (its grant option). Checking the right box implies the left one; clearing the left
// box clears the right one. Save takes a snapshot of the states; IsChanged and GetIsChangedLines
// report what the user changed.
#pragma once

#include <QListWidget>

class TkvCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TkvCheckListBox(QWidget *parent = nullptr);

    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool Value) { FAutoSave = Value; }

    // States of an item; an index without an item reads unchecked and enabled. Writers repaint
    // the item; they apply neither the pair rules nor the events.
    Qt::CheckState GetStateL(int Index) const;
    Qt::CheckState GetStateR(int Index) const;
    void SetStateL(int Index, Qt::CheckState Value);
    void SetStateR(int Index, Qt::CheckState Value);
    bool GetCheckedL(int Index) const { return GetStateL(Index) == Qt::Checked; }
    bool GetCheckedR(int Index) const { return GetStateR(Index) == Qt::Checked; }
    void SetCheckedL(int Index, bool Value) { SetStateL(Index, Value ? Qt::Checked : Qt::Unchecked); }
    void SetCheckedR(int Index, bool Value) { SetStateR(Index, Value ? Qt::Checked : Qt::Unchecked); }
    bool GetItemEnabledL(int Index) const;
    bool GetItemEnabledR(int Index) const;
    void SetItemEnabledL(int Index, bool Value);
    void SetItemEnabledR(int Index, bool Value);
    // The item data users of the list box set and read.
    int ItemData(int Index) const;
    void SetItemData(int Index, int Value);

    void Save();
    bool IsChanged() const;
    bool GetIsChangedLines(int Index) const;
    bool IsChangedLines(int Index) const { return GetIsChangedLines(Index); }

    // The user's toggle of a box, with the pair rules and events (what a click or Space does).
    void ToggleL(int Index);
    void ToggleR(int Index);

    // The width of one check slot; the text starts after two of them.
    int CheckSlotWidth() const;

Q_SIGNALS:
    void OnClickCheckL();
    void OnClickCheckR();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    Qt::CheckState Toggled(Qt::CheckState State) const;
    // The user's toggle of the box under Pos (a press of the left button), if any.
    void ToggleAt(const QPoint &Pos);
    int StateCode(int Index) const;

    bool FAllowGrayed = false;
    bool FFlat = true;
    bool FAutoSave = false;
    bool FPressed = false; // a press was handled (a double-click may be handled as one)
    QList<int> FSaveChecked; // per item: left state * 65536 + right state
};
