// The SQL editor control of every window that shows or edits SQL or other text, its completion
// popup and the keyboard macro whose one recording is shared by all editors.
//
// TkvMemo sits on QScintilla. Besides the editor itself it selects the SQL word at the caret,
// asks its owner for code completion (0x8003 on ".", Ctrl+Space and F6, carrying the caret's
// pixel position), gives the completion lookups the word left of the caret, and records and
// replays keystrokes into the shared TkvMacroList.
#pragma once

#include "kvsub_codeassist.h"
#include "kvsub_options.h"
#include "kvsub_sqlparse.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QList>
#include <QPointer>
#include <QTreeWidget>

#include <functional>

class QAbstractButton;
class QDropEvent;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QLabel;
class QStatusBar;
class TkvCodeAssist;
class TkvMemo;

enum TkvMacroStatus { msNone, msRecording, msWaiting, msRunning };
enum TkvSelectionMode { smLine, smBox };

// One recorded keystroke: a key press (with the text it types) or an input-method commit.
struct TKeyMacroData {
    int Msg = 0;       // QEvent::KeyPress or QEvent::InputMethod
    int CharCode = 0;  // the key code (Qt::Key) of a key press
    QString KeyData;   // the text the key types, or the committed input-method text
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};
using PKeyMacroData = TKeyMacroData *;

// The keystrokes of one recording; lives in memory only.
// In a dialog whose editor types a new line on Enter, Ctrl+Enter is the dialog's OK: presses Ok
// when it is enabled and takes the key; false (the key left alone) for any other key.
bool KvCtrlEnterPressesOk(QKeyEvent *e, QAbstractButton *Ok);

class TkvMacroList {
public:
    ~TkvMacroList() { Clear(); }
    // Records a key press or an input-method commit; returns the new record (null for an event
    // that is not recorded).
    PKeyMacroData Add(const QEvent *Message);
    void Clear();
    int Count() const { return int(FItems.size()); }
    const TKeyMacroData &Item(int i) const { return *FItems[i]; }
    TkvMacroStatus Status() const { return FStatus; }

private:
    friend class TkvMemo;
    QList<PKeyMacroData> FItems;
    int FIMECharCount = 0;
    TkvMacroStatus FStatus = msNone;
};

// The shared editor properties every editor takes its colours, font and options from: the
// "EDITOR" settings record (EditorOption), applied by ApplyUserFonts.
using TkvMemoProp = TkvEditorOption;

// The one program-wide recording; every editor that got the user's settings shares it.
TkvMacroList *EditorMacroList();

// Remembered size of an editor's completion popup.
struct TkvCodeAssistSize {
    int Width = 256;
    int Height = 150;
    QList<int> ColumnWidth{125, 90};
};

// Colours reserved words from the editor's own word list (the built-in lexer's lists are not
// used: the user edits the words in the editor options).
class TkvSQLLexer : public QsciLexerSQL {
    Q_OBJECT
public:
    explicit TkvSQLLexer(QObject *parent = nullptr) : QsciLexerSQL(parent) {}
    void SetReserveWords(const QStringList &Words);
    const char *keywords(int set) const override;

private:
    QByteArray FWords;
};

class TkvMemo : public QsciScintilla, public TkvCodeAssistTarget {
    Q_OBJECT
public:
    explicit TkvMemo(QWidget *AOwner = nullptr);
    ~TkvMemo() override;

    // Drops the editor control's own key bindings that clash with the program's shortcuts
    // (ShortcutList): the program's command wins. Done at creation.
    void RemoveClashingBindings();

    // Panel and status bar set by window designs; kept without further use.
    QPointer<QWidget> CaretPosPanel;
    QPointer<QStatusBar> CaretPosBar;

    TkvMacroList *MacroList() const { return FMacroList; }
    void SetMacroList(TkvMacroList *List) { FMacroList = List; }

    // The open completion popup, null when none is open; the popup's remembered size.
    TkvCodeAssist *CodeAssist = nullptr;
    TkvCodeAssistSize CASize;

    // The component that answers the code-assist request (the window or the frame the editor
    // was placed on); the editor's window when not set.
    void SetCodeAssistOwner(QWidget *Owner) { FOwner = Owner; }
    QWidget *CodeAssistOwner() const;

    // The user's editor settings (colours, font, marks, caret options, reserved words).
    void ApplyEditorOption(const TkvEditorOption &Option, const QStringList &ReserveWords);
    // The ruler above the text ("ShowRuler"): a column scale numbered every RulerSize columns,
    // with the caret's column marked. Null when hidden.
    QWidget *Ruler() const { return FRuler; }
    int RulerSize() const { return FRulerSize; }
    // The colour of the line-end marks ("CRColor"); invalid when they are hidden.
    QColor EolMarkColor() const { return FEolColor; }
    // Text-area geometry the ruler and the marks follow: the x of a column of the first
    // visible line's scale (pixels in the viewport) and the width of one column.
    int ColumnX(int Column) const;
    int ColumnWidth() const;
    QStringList ReserveWords() const { return FReserveWords; }

    // Completion hooks.
    QString GetCodeAssistToken() override;
    void CloseCodeAssist() override;

    // Selects from text position SP to EP (characters counted over the whole text).
    void MultiLineSelect(int SP, int EP);
    // The editor as the statement analyser's error marker sees it (whole lines).
    TkvLineSelectable *LineSelectable() { return &FLineSelect; }

    void BeginUpdate();
    void EndUpdate();

    // Shows the Line-th row (1-based) with ten rows of context above and below. A line before the
    // first or after the last lands on the first or last row.
    void Jump(int Line);
    // Caret to row StartRow, character SelIndex (both 0-based).
    void SetSelIndex(int StartRow, int SelIndex);
    void SelUpperCase();
    void SelLowerCase();

    // Keyboard macro.
    virtual void BeginRec();
    virtual void EndRec();
    virtual void CancelRec();
    virtual void Execute();
    virtual void CancelExec();

    // The standard undo message: 1 redoes, anything else undoes; ignored when read-only.
    void WMUndo(int WParam);

    // Selection mode of the edit menu: whole lines or a box (rectangle).
    TkvSelectionMode SelectionMode() const { return FSelectionMode; }
    void SetSelectionMode(TkvSelectionMode Mode);

    // Facts and operations the edit commands use. Offsets count characters.
    int SelStart() const;
    int SelLength() const;
    int CaretRow() const;
    int CaretCol() const;
    // Searches from the selection (after it going down, before it going up) and selects the hit.
    bool Search(const QString &Text, bool Down, bool MatchCase);
    void SelTabIndent();
    void SelTabUnIndent();
    // Comments the selected lines out with "--", or removes the marks when every line has one.
    void SelCommentOut();

    // The whole text, copied out. Counted (TextCopies): the program copies it only where the
    // user asked for the text (run, save, format), never where a keystroke or a timer runs.
    using QsciScintilla::text;
    QString text() const;
    quint64 TextCopies() const { return FTextCopies; }
    // Whether the text holds anything but white space (what trimming would leave); read from
    // the text itself without copying it, once per change.
    bool HasNonBlankText() const;

    // The text changes. The editor control's own report of every change works out where it
    // happened by counting all the characters before it (for its accessibility events), and does
    // so again at every repaint: in a large text each key waits on it. The editor takes the
    // control's notice that a change is about to happen instead, and sends textChanged once the
    // change is done: at the end of the call or event that made it, at the latest when control
    // returns to the event loop (a change made through a raw editor message). The control's
    // linesChanged is not sent.
    void append(const QString &Text) override;
    void clear() override;
    void cut() override;
    void insert(const QString &Text) override;
    void insertAt(const QString &Text, int Line, int Index) override;
    void paste() override;
    void redo() override;
    void removeSelectedText() override;
    void replace(const QString &Text) override;
    void replaceSelectedText(const QString &Text) override;
    void setText(const QString &Text) override;
    void undo() override;
    void indent(int Line) override;
    void unindent(int Line) override;
    void setIndentation(int Line, int Indentation) override;
    // Sends textChanged for a change whose report is still due.
    void FlushTextChange();

    // Selects the word at the caret as the word selection of a double click does.
    void SelectWordAtCaret();

    // The caret's position in pixels within the editor.
    QPoint CaretPixelPos() const;

    // Code-completion target. The text the completion reads its aliases from is the statement
    // around the caret (the lines up to the ones that end the statements before and after it,
    // at most a few thousand lines either way), not the whole text: the completion answers a
    // keystroke.
    bool CodeAssistOpen() const override { return CodeAssist != nullptr; }
    QString CodeAssistText() const override;
    QStringList CodeAssistReserveWords() const override { return FReserveWords; }
    void CreateCodeAssist(int X, int Y, const QString &Caption1, const QString &Caption2) override;
    void AddCodeAssistItem(const QString &Caption, const QString &SubItem, int Image) override;
    void ShowCodeAssistItems(const QString &Prefix, bool HasPrefix) override;
    void SetCodeAssistNote(const QString &Text) override;

    // The completion token of a row when the character just before the caret is its P-th
    // (1-based; 0 when the caret stands at the start of the row).
    static QString CodeAssistTokenOf(const QString &Row, int P);
    // Whether c is one of the twenty word delimiters.
    static bool IsDelimiter(QChar c);

protected:
    bool event(QEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    class TLineSelect : public TkvLineSelectable {
    public:
        explicit TLineSelect(TkvMemo *m) : FMemo(m) {}
        bool HasSelectedText() const override { return FMemo->hasSelectedText(); }
        void MultiLineSelect(int FirstLine, int LastLine) override;

    private:
        TkvMemo *FMemo;
    };

    void SendCodeAssistRequest();
    bool KeepsLineForArrow(const QKeyEvent *e);
    int CharOffsetToPos(int Offset) const;
    int PosToCharOffset(int Pos) const;
    void replaceSelectedCase(bool Upper);

    void placeRuler();
    // The line-number bar's width follows the number of lines (checked at every text change).
    void fitLineNumbers();
    // The change notices of the editor control (see FlushTextChange); set up at creation.
    void watchTextChanges();
    void textChangeComing();
    // The ruler and the marks follow a repaint of the text only when what they show can have
    // moved (text, caret, scrolling, zoom); repainting them would repaint the text below them.
    void updateOverlays();

    TkvMacroList *FMacroList = nullptr;
    QWidget *FRuler = nullptr;
    QWidget *FEolMarks = nullptr;
    QColor FEolColor;
    int FRulerSize = 10;
    QPointer<QWidget> FOwner;
    QPointer<TkvCodeAssist> FPopup;
    TkvSQLLexer *FLexer = nullptr;
    QStringList FReserveWords;
    TkvSelectionMode FSelectionMode = smLine;
    bool FNextLine = true; // Left/Right cross line ends
    bool FSelMove = true;  // a press inside the selection may drag it
    int FUpdateCount = 0;
    TLineSelect FLineSelect{this};
    mutable quint64 FTextCopies = 0;
    quint64 FTextGeneration = 0; // moves at every change of the text
    bool FChangeDue = false;   // a change is made or under way and textChanged not sent yet
    bool FFlushQueued = false; // the flush at the return to the event loop is queued
    mutable quint64 FBlankCheckedAt = ~quint64(0); // the generation HasNonBlankText last read
    mutable bool FNonBlank = false;
    QByteArray FOverlayKey; // what the overlays showed when they were last updated
    int FLineNumberDigits = -1; // the digits the line-number bar is wide for; 0 not yet, -1 no bar
};

// The completion list under the caret. It owns the keyboard while open: it filters the candidates
// by the prefix the user goes on typing, mirrors each keystroke into the editor, adds further
// candidates as the user scrolls, and on acceptance replaces the typed prefix by the chosen name.
class TkvCodeAssist : public QTreeWidget {
    Q_OBJECT
public:
    TkvCodeAssist(TkvMemo *AEdit, QWidget *AOwner, int X, int Y);
    ~TkvCodeAssist() override;

    QLineEdit *Buf = nullptr;
    QStringList CaptionList, SubItemList;
    QList<int> ImageList;
    QStringList CaptionListW, SubItemListW;
    QList<int> ImageListW;
    int ItemMax = 100;

    void SetBuffer(const QString &Buffer);
    // A line below the candidates that says something of the list (empty: none).
    void SetNote(const QString &Text);
    QString Note() const;
    void ShowItems();
    void AddItems();
    TkvMemo *Editor() const { return FOwner; }

    // The text a chosen name is inserted as.
    static QString QuotedName(const QString &Name, const QStringList &ReserveWords);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // Tab accepts the chosen name; it never moves the focus.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void Accept(QKeyEvent *e);
    void ToBuffer(QEvent *e);
    void Mirror(QKeyEvent *e);
    void addItem(int index);
    // Lays the note out on its own band at the foot of the popup.
    void placeNote();

    QPointer<TkvMemo> FOwner;
    QWidget *FGrip = nullptr;
    QLabel *FNote = nullptr;
    friend class TkvMemo;
};

// Icons of the image indexes (object type codes); the main window registers its image table.
using TkvImageProvider = std::function<QIcon(int Index)>;
void SetCodeAssistImageProvider(TkvImageProvider Provider);

// The main window's editor pop-up menu, which every editor shows.
void SetEditorPopupMenu(QMenu *Menu);
QMenu *EditorPopupMenu();

// Gives a control the user's editor and data-grid settings. Controls of other modules (the
// grids) register their own handler; the first that accepts the control wins.
using TkvUserFontsHandler = std::function<bool(QWidget *Control)>;
void RegisterUserFontsHandler(TkvUserFontsHandler Handler);
void ApplyUserFonts(QWidget *Control);
