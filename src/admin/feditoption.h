// "エディタオプション": the settings every SQL and source editor shares (EditorOption: caret
// behaviour, tab width, font, line numbers and ruler, the colours of the text kinds and of the
// marks) and the reserved words they colour (ReserveWordList). The dialog works on a sample
// editor; OK copies the sample's settings and the words back, and every open editor follows.
#pragma once

#include "kvsub_options.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TkvMemo;
class TkvNumEdit;

// The 16 standard colours in four rows of four. A left click chooses the foreground cell, a
// right click the background cell (when the background may be chosen); the cells chosen carry
// "FG" and "BG". A cell index of 16 chooses none of them.
class TkvColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit TkvColorGrid(QWidget *parent = nullptr);
    int ForegroundIndex() const { return FForeground; }
    int BackgroundIndex() const { return FBackground; }
    void SetForegroundIndex(int Index);
    void SetBackgroundIndex(int Index);
    void SetBackgroundEnabled(bool Value);
    // The settings values of the cells, in cell order.
    void SetColors(const QList<int> &Colors)
    {
        FColors = Colors;
        update();
    }
    bool BackgroundEnabled() const { return FBackgroundEnabled; }
    // The cell under a point of the widget; -1 outside every cell.
    int CellAt(const QPoint &Pos) const;
    QRect CellRect(int Index) const;
    QSize sizeHint() const override { return QSize(4 * 26 + 1, 4 * 22 + 1); }
Q_SIGNALS:
    void MouseUp(Qt::MouseButton Button);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QList<int> FColors;
    int FForeground = 16;
    int FBackground = 16;
    bool FBackgroundEnabled = true;
};

enum TColorEditState { csFountainColor, csEditorMark };

// Binds the colour grid, the "指定なし" panel, its "FG" and "BG" labels and the three style
// boxes to one colour setting at a time: a pair of text and background colour (a fountain
// colour) or the one colour of a mark. Colours are settings values (clNone for none).
class TEditorColorManager : public QObject {
    Q_OBJECT
public:
    struct TFountainColor {
        int *Color = nullptr;   // the text colour
        int *BkColor = nullptr; // the background colour
    };
    TEditorColorManager(TkvColorGrid *ColorGrid, QWidget *clNonePanel, QLabel *BGLabel, QLabel *FGLabel,
                        QCheckBox *BoldCheckBox, QCheckBox *UnderlineCheckBox, QCheckBox *ItalicCheckBox);

    // The 16 grid colours, then clNone as entry 16.
    const QList<int> &ColorList() const { return FColorList; }
    // The list position of a colour; 16 for none or a colour outside the grid.
    int IndexOf(int Color) const;

    TColorEditState State() const { return FState; }
    void SetState(TColorEditState Value);
    void SetFountainColor(const TFountainColor &Value);
    void SetEditorMark(int *Value);
    // The mouse released on the grid, or on the "指定なし" panel or one of its labels.
    void ColorGridMouseUp(Qt::MouseButton Button);
    void NoneMouseUp(Qt::MouseButton Button);

    std::function<void()> OnChange;

private:
    void MakeColorList();
    void changed();

    TColorEditState FState = csFountainColor;
    TFountainColor FFountainColor;
    int *FEditorMark = nullptr;
    QList<int> FColorList;
    TkvColorGrid *FColorGrid;
    QWidget *FclNonePanel;
    QLabel *FBGLabel, *FFGLabel;
    QCheckBox *FBoldCheckBox, *FUnderlineCheckBox, *FItalicCheckBox;
};

class TfrmEditorOption : public QDialog {
    Q_OBJECT
public:
    // Edits EditorProp (and the program's reserved words) on the dialog; false at once when
    // EditorProp is null, else true when OK closed it (EditorProp and ReserveWordList then hold
    // the new values).
    static bool ShowWindow(TkvEditorOption *EditorProp);
    // The dialog's caller: the main window's command "エディタオプション(&E)..."
    // (actToolEditorOption); on OK every open editor takes the new settings.
    static void Register();
    // Gives every open editor that follows the user's settings the present EditorOption and
    // ReserveWordList.
    static void ApplyToOpenEditors();
    // Test seam: called in place of the modal run (the hook presses the buttons).
    static std::function<void(TfrmEditorOption *)> &ExecHook();

    explicit TfrmEditorOption(QWidget *parent = nullptr);
    ~TfrmEditorOption() override;

    // The settings the sample shows (the dialog's working copy).
    const TkvEditorOption &SampleProp() const { return FSampleProp; }
    // The fixed-pitch font families offered (the list's entries).
    static QStringList FixedPitchFamilies();

    QTabWidget *pagEditor = nullptr;
    QWidget *tabGeneral = nullptr, *tabColor = nullptr, *tabReserve = nullptr;
    QCheckBox *chkFreeCaret = nullptr, *chkAutoIndent = nullptr, *chkBackSpaceUnIndent = nullptr, *chkInTab = nullptr,
              *chkNextLine = nullptr, *chkTabIndent = nullptr, *chkSoftTab = nullptr, *chkSelMove = nullptr;
    QSpinBox *spnTabSize = nullptr;
    QListWidget *lstColors = nullptr;
    TkvColorGrid *grdColors = nullptr;
    QWidget *pnlColors = nullptr;
    QLabel *lblFG = nullptr, *lblBG = nullptr;
    QGroupBox *grpStyle = nullptr;
    QCheckBox *chkBold = nullptr, *chkUL = nullptr, *chkItalic = nullptr;
    QListWidget *lstFontName = nullptr, *lstFontSize = nullptr;
    TkvNumEdit *txtFontSize = nullptr;
    QCheckBox *chkLeftBarVisible = nullptr, *chkRulerVisible = nullptr;
    QGroupBox *rdoRulerRange = nullptr;
    QButtonGroup *grpRulerRange = nullptr;
    TkvMemo *txtSample = nullptr;
    QPlainTextEdit *txtReserve = nullptr;
    QPushButton *btnInitReserveword = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;
    TEditorColorManager *ColorManager() const { return FViewColorManager; }

    // The controls and the sample from EditorProp and the reserved words.
    void LoadFrom(const TkvEditorOption &EditorProp, const QStringList &ReserveWords);
    // The checks of OK: false (with the message shown, the page and the control focused) when
    // the font size or a reserved word is refused.
    bool CheckOption();
    // The reserved words the memo holds, cleaned as OK stores them.
    QStringList ReserveWordsFromMemo() const;
    void btnOkClick();
    void btnInitReservewordClick();
    void lstColorsClick();
    void DoColorChange();

private:
    QWidget *buildGeneralPage();
    QWidget *buildColorPage();
    QWidget *buildReservePage();
    void applySample();

    TkvEditorOption *FEditorProp = nullptr;
    TkvEditorOption FSampleProp;
    TEditorColorManager *FViewColorManager = nullptr;
    bool FLoading = false;
};
