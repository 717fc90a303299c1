// The editor options dialog: each setting shown at once on the sample and, after OK, on an open
// editor that follows the user's settings (an editor with settings of its own keeps them); the
// marks and the ruler checked on grabbed images; the colour grid and "指定なし"; the OK checks;
// the reserved words with "初期値" and as OK cleans them; a font that is not offered; Cancel; and
// the settings written and read back as at a restart.
#include "feditoption.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The low byte is red: 0x0000FF is red here and 0x00FFFF yellow, the reverse of the order QColor
// takes its channels in.
const int kRed = 0x0000FF; // settings values are blue-green-red
const int kRedCell = 9;    // its cell in the grid

// Pixels of Color in an image (within a small distance: text is drawn smoothed).
int countColor(const QImage &Image, const QColor &Color, const QRect &Area = QRect())
{
    // Each channel may differ by up to 40. For pure red, (220, 30, 30) counts, while (255, 120,
    // 120), the edge of a red letter on white, does not.
    auto near = [&Color](const QColor &c) {
        return std::abs(c.red() - Color.red()) <= 40 && std::abs(c.green() - Color.green()) <= 40 &&
               std::abs(c.blue() - Color.blue()) <= 40;
    };
    const QImage img = Image.convertToFormat(QImage::Format_RGB32);
    // No area means the whole image. Parts outside the image are cut off, so an area lying wholly
    // outside counts zero; right() and bottom() are still inside the rectangle, hence the <= in
    // the loops.
    const QRect r = Area.isNull() ? img.rect() : Area.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(QColor(img.pixel(x, y))))
                ++n;
    return n;
}

QImage grabEditor(TkvMemo *Memo)
{
    // Lets pending layout and repaint events run first, so the image shows the state after the
    // last change.
    QCoreApplication::processEvents();
    return Memo->grab().toImage();
}

// A state of an editor by name, as a test row names it.
QVariant editorState(TkvMemo *m, const QString &Key)
{
    if (Key == QLatin1String("tabWidth"))
        return m->tabWidth();
    if (Key == QLatin1String("autoIndent"))
        return m->autoIndent();
    if (Key == QLatin1String("backspaceUnindents"))
        return m->backspaceUnindents();
    if (Key == QLatin1String("tabIndents"))
        return m->tabIndents();
    if (Key == QLatin1String("useTabs"))
        return m->indentationsUseTabs();
    // Only the bit for the user's caret counts; other virtual space bits may be set without it.
    if (Key == QLatin1String("virtualSpace"))
        return (m->SendScintilla(QsciScintillaBase::SCI_GETVIRTUALSPACEOPTIONS) & QsciScintillaBase::SCVS_USERACCESSIBLE) != 0;
    // The line numbers are in margin 0, and a width of zero hides them.
    if (Key == QLatin1String("lineNumbers"))
        return m->marginWidth(0) > 0;
    if (Key == QLatin1String("ruler"))
        return m->Ruler() != nullptr;
    if (Key == QLatin1String("rulerSize"))
        return m->RulerSize();
    if (Key == QLatin1String("fontSize"))
        return m->lexer()->defaultFont().pointSize();
    // An unknown key gives an invalid value, which matches no expected one, so a misspelt test row
    // fails at its first comparison.
    return QVariant();
}

} // namespace

// Tests that need the whole way run the dialog through its command with runDialog; those that look
// only at the controls or the OK checks build a dialog and fill it with LoadFrom. Both work on the
// global EditorOption and ReserveWordList, which init puts back before each test function and data
// row.
class TestFEditorOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void settingsReachSampleAndOpenEditor_data();
    void settingsReachSampleAndOpenEditor();
    void controlsShowTheSettings();
    void marksOnImage_data();
    void marksOnImage();
    void commentColourAndBackground();
    void rulerUnitOnImage();
    void searchHitColours();
    void okChecks_data();
    void okChecks();
    void reserveWordsCleaned();
    void reserveWordsInitialValues();
    void fontNotOffered();
    void cancelKeepsEverything();
    void survivesRestart();
    void screenshot();

private:
    // Runs the main window's command with Edit doing what the user does; true when OK closed it.
    bool runDialog(const std::function<void(TfrmEditorOption *)> &Edit, bool Ok = true);
    // An editor as a window shows it: given the user's settings.
    TkvMemo *openEditor(const QString &Text);
    // Parent of the editors a test opens, so they are all deleted with it in cleanup.
    std::unique_ptr<QWidget> FHost;
};

void TestFEditorOption::initTestCase()
{
    KvSubInitialize();
    // Makes the command known that runDialog calls.
    TfrmEditorOption::Register();
}

void TestFEditorOption::cleanupTestCase()
{
    KvSubFinalize();
}

void TestFEditorOption::init()
{
    KvResetOptions();
    // The built-in words are added after the reset, so each test starts with them in the list that
    // the dialog loads.
    AddDefaultReserveWords(ReserveWordList);
    FHost = std::make_unique<QWidget>();
    FHost->resize(700, 300);
}

void TestFEditorOption::cleanup()
{
    // A hook left behind would refer to variables of a test that has ended.
    TfrmEditorOption::ExecHook() = nullptr;
    FHost.reset();
}

bool TestFEditorOption::runDialog(const std::function<void(TfrmEditorOption *)> &Edit, bool Ok)
{
    bool ran = false;
    // The hook receives the dialog, and everything the user would do happens in here. It captures
    // ran, Edit and Ok by reference, so it must be taken away again before this function returns.
    TfrmEditorOption::ExecHook() = [&](TfrmEditorOption *Dlg) {
        ran = true;
        Dlg->show();
        // A failed check in here, or in Edit, leaves only that function. The test is marked as
        // failed, but runDialog itself goes on to its end.
        QVERIFY(QTest::qWaitForWindowExposed(Dlg));
        Edit(Dlg);
        if (Ok)
            Dlg->btnOk->click();
        else
            Dlg->btnCancel->click();
    };
    const bool registered = KvRunWindowCommand(QStringLiteral("actToolEditorOption"), nullptr);
    TfrmEditorOption::ExecHook() = nullptr;
    // Tells that the command ran and reached the hook, which also holds after Cancel; whether the
    // settings were taken over is for the caller to check.
    return registered && ran;
}

TkvMemo *TestFEditorOption::openEditor(const QString &Text)
{
    auto *memo = new TkvMemo(FHost.get());
    memo->setGeometry(0, 0, 700, 300);
    memo->setText(Text);
    // Connects the editor to the user's settings: a later OK in the dialog reaches it without
    // another call.
    ApplyUserFonts(memo);
    FHost->show();
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer, so
    // this only warns.
    if (!QTest::qWaitForWindowExposed(FHost.get()))
        qWarning("host not exposed");
    return memo;
}

void TestFEditorOption::settingsReachSampleAndOpenEditor_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");
    // The "before" values are the defaults after KvResetOptions, here a width of 8. Changing a
    // default means changing its row as well.
    QTest::newRow("tab width 4") << "tab4" << "tabWidth" << QVariant(8) << QVariant(4);
    QTest::newRow("auto indent") << "chkAutoIndent" << "autoIndent" << QVariant(false) << QVariant(true);
    QTest::newRow("backspace unindent") << "chkBackSpaceUnIndent" << "backspaceUnindents" << QVariant(false)
                                        << QVariant(true);
    QTest::newRow("tab indent") << "chkTabIndent" << "tabIndents" << QVariant(false) << QVariant(true);
    // The box and the state run opposite ways: ticking soft tabs turns indenting with tab
    // characters off.
    QTest::newRow("soft tab") << "chkSoftTab" << "useTabs" << QVariant(true) << QVariant(false);
    QTest::newRow("free caret") << "chkFreeCaret" << "virtualSpace" << QVariant(false) << QVariant(true);
    QTest::newRow("line numbers off") << "chkLeftBarVisible" << "lineNumbers" << QVariant(true) << QVariant(false);
    QTest::newRow("ruler off") << "chkRulerVisible" << "ruler" << QVariant(true) << QVariant(false);
    QTest::newRow("ruler unit 8") << "ruler8" << "rulerSize" << QVariant(10) << QVariant(8);
    QTest::newRow("font size from the list") << "size20" << "fontSize" << QVariant(12) << QVariant(20);
    QTest::newRow("font size typed") << "size51" << "fontSize" << QVariant(12) << QVariant(51);
}

// Follows one setting through four editors: the dialog's sample, an editor already open, a log
// with settings of its own, and an editor opened afterwards. The first must change at once, the
// second only with OK, the third not at all, and the fourth must start with the new value.
void TestFEditorOption::settingsReachSampleAndOpenEditor()
{
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    TkvMemo *editor = openEditor(QStringLiteral("SELECT 1"));
    // A log with settings of its own: it keeps them.
    auto *log = new TkvMemo(FHost.get());
    ApplyUserFonts(log);
    TkvEditorOption own = EditorOption;
    // Neither the default 8 nor the 4 of the tab row, so a log that wrongly followed the settings
    // would show it.
    own.TabSize = 6;
    own.ShowRuler = false;
    // Applied after ApplyUserFonts, so the log's own settings replace the shared ones and detach
    // it from later changes.
    log->ApplyEditorOption(own, QStringList());
    const QVariant logState = editorState(log, state);

    QCOMPARE(editorState(editor, state), before);
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) {
        QCOMPARE(editorState(dlg->txtSample, state), before);
        if (action == QLatin1String("tab4")) {
            // Stepped, not typed: 8 -> 6 -> 4.
            dlg->spnTabSize->stepDown();
            QCOMPARE(dlg->spnTabSize->value(), 6);
            dlg->spnTabSize->stepDown();
        } else if (action == QLatin1String("ruler8")) {
            // The button with id 1 stands for a unit of 8 columns.
            dlg->grpRulerRange->button(1)->click();
        } else if (action == QLatin1String("size20")) {
            dlg->lstFontSize->setCurrentItem(dlg->lstFontSize->findItems(QStringLiteral("20"), Qt::MatchExactly).first());
            // Choosing a size in the list has to copy it into the text field.
            QCOMPARE(dlg->txtFontSize->text(), QStringLiteral("20"));
        } else if (action == QLatin1String("size51")) {
            dlg->txtFontSize->clear();
            // Typed key by key, so the field passes through "5" on the way; only the final 51 is
            // checked.
            QTest::keyClicks(dlg->txtFontSize, QStringLiteral("51"));
        } else {
            // All other rows name the check box itself, so the action is the object name of the
            // control.
            auto *box = dlg->findChild<QCheckBox *>(action);
            QVERIFY(box);
            box->click();
        }
        // Shown on the sample at once; nothing reaches the shared settings before OK.
        QCOMPARE(editorState(dlg->txtSample, state), after);
        QCOMPARE(editorState(editor, state), before);
    }));
    // The open editor is compared without being given the settings again, so OK itself has to pass
    // them on.
    QCOMPARE(editorState(editor, state), after);
    QCOMPARE(editorState(log, state), logState);
    // The shared settings hold it, so an editor opened later shows it too.
    TkvMemo *later = openEditor(QString());
    QCOMPARE(editorState(later, state), after);
}

// Loads settings that mostly differ from the defaults, some of them with values the controls
// cannot show, and checks what each control makes of them. OK is not pressed, so nothing is
// stored.
void TestFEditorOption::controlsShowTheSettings()
{
    EditorOption.FreeCaret = true;
    EditorOption.NextLine = false;
    EditorOption.SelMove = false;
    EditorOption.InTab = true;
    EditorOption.TabSize = 3; // the spin box offers even widths only
    EditorOption.ShowRecNo = false;
    EditorOption.RulerSize = 8;
    EditorOption.FontSize = 60; // not in the list: its first entry
    TfrmEditorOption dlg;
    dlg.LoadFrom(EditorOption, ReserveWordList);
    QVERIFY(dlg.chkFreeCaret->isChecked() && !dlg.chkNextLine->isChecked() && !dlg.chkSelMove->isChecked());
    QVERIFY(dlg.chkInTab->isChecked() && !dlg.chkAutoIndent->isChecked());
    // The 3 set above lies between two steps and is shown as the next even width.
    QCOMPARE(dlg.spnTabSize->value(), 4);
    QVERIFY(!dlg.chkLeftBarVisible->isChecked() && dlg.chkRulerVisible->isChecked());
    QCOMPARE(dlg.grpRulerRange->checkedId(), 1);
    // Size 60 is not listed, so the list falls back to its first entry, and the text field and the
    // sample follow with 8 instead of keeping 60.
    QCOMPARE(dlg.lstFontSize->currentItem()->text(), QStringLiteral("8"));
    QCOMPARE(dlg.txtFontSize->text(), QStringLiteral("8"));
    QCOMPARE(dlg.SampleProp().FontSize, 8);
    QCOMPARE(dlg.pagEditor->currentWidget(), dlg.tabGeneral);
    QCOMPARE(dlg.lstColors->currentItem()->text(), QStringLiteral("基本色"));
    // Other tests choose entries by row: 0 is the base colour, 1 the comment, 3 the reserved
    // words, 4 the end-of-file mark, 7 the full-width space and 9 the search hit. An entry
    // inserted among them moves those numbers.
    QCOMPARE(dlg.lstColors->count(), 10);
    QCOMPARE(dlg.txtReserve->toPlainText().split(QLatin1Char('\n')), ReserveWordList);
    // The spin box is stepped only.
    QCOMPARE(dlg.spnTabSize->minimum(), 2);
    QCOMPARE(dlg.spnTabSize->maximum(), 8);
    QCOMPARE(dlg.spnTabSize->singleStep(), 2);
    // The grid: silver before grey, none as entry 16.
    const QList<int> colors = dlg.ColorManager()->ColorList();
    // Sixteen colours and the entry for none, so the cells in the tests run from 0 to 15.
    QCOMPARE(colors.size(), 17);
    QCOMPARE(colors[7], 0xC0C0C0);
    QCOMPARE(colors[8], 0x808080);
    QCOMPARE(colors[kRedCell], kRed);
    QCOMPARE(colors[16], clNone);
    // Only fixed-pitch families are offered.
    for (int i = 0; i + 1 < dlg.lstFontName->count(); ++i)
        QVERIFY2(QFontDatabase::isFixedPitch(dlg.lstFontName->item(i)->text()), qPrintable(dlg.lstFontName->item(i)->text()));
    // The last family is there whatever its pitch, which is why the loop above stops one entry
    // before the end.
    QCOMPARE(dlg.lstFontName->item(dlg.lstFontName->count() - 1)->text(), QStringLiteral("MS UI Gothic"));
}

void TestFEditorOption::marksOnImage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    // The positions checked later count on this text: the first line has 11 characters with a
    // blank at index 6, the second has 8 with the full-width blank at index 6.
    const QString text = QStringLiteral("SELECT a, b\nFROM t\u3000x");
    QTest::newRow("end of file") << "EOF記号" << text << "EOFColor";
    QTest::newRow("line end") << "改行記号" << text << "CRColor";
    QTest::newRow("half-width space") << "半角スペース記号" << text << "SemiSpaceColor";
    QTest::newRow("full-width space") << "全角スペース記号" << text << "SpaceColor";
    QTest::newRow("underline") << "下線" << text << "ULColor";
}

// Takes each mark from hidden to red on the sample, to hidden and to red again, then checks after
// OK that only its own setting changed and that the open editor draws it in the right place.
void TestFEditorOption::marksOnImage()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, field);
    // Only this mark shows, in red once chosen; none is red before.
    EditorOption.EOFColor = EditorOption.CRColor = EditorOption.SemiSpaceColor = EditorOption.SpaceColor =
        EditorOption.ULColor = EditorOption.TABColor = clNone;
    // Black text, so a reserved word or a comment cannot add red pixels of its own.
    EditorOption.ReserveColor = EditorOption.CommentColor = 0;
    TkvMemo *editor = openEditor(text);
    // Puts the caret in the first line, where the underline is expected at the end.
    editor->setCursorPosition(0, 3);
    const QColor red(255, 0, 0);
    // The baseline: without it, red from another source would pass for the mark.
    QCOMPARE(countColor(grabEditor(editor), red), 0);

    QVERIFY(runDialog([&](TfrmEditorOption *dlg) {
        dlg->pagEditor->setCurrentWidget(dlg->tabColor);
        dlg->lstColors->setCurrentItem(dlg->lstColors->findItems(entry, Qt::MatchExactly).first());
        // A mark has a foreground only.
        QCOMPARE(dlg->ColorManager()->State(), csEditorMark);
        QVERIFY(!dlg->grdColors->BackgroundEnabled());
        QVERIFY(dlg->lblFG->isVisible() && !dlg->lblBG->isVisible());
        // The sample gets the same text, so it is sure to contain a place for the mark.
        dlg->txtSample->setText(text);
        QCOMPARE(countColor(grabEditor(dlg->txtSample), red), 0);
        // The left button chooses the foreground. The label that stands for "no colour" disappears
        // once a cell is chosen.
        QTest::mouseClick(dlg->grdColors, Qt::LeftButton, {}, dlg->grdColors->CellRect(kRedCell).center());
        QVERIFY(!dlg->lblFG->isVisible());
        QVERIFY(countColor(grabEditor(dlg->txtSample), red) > 0);
        // A right click on a mark changes nothing.
        QTest::mouseClick(dlg->grdColors, Qt::RightButton, {}, dlg->grdColors->CellRect(0).center());
        QVERIFY(countColor(grabEditor(dlg->txtSample), red) > 0);
        // "指定なし" hides it again, a colour shows it again.
        QTest::mouseClick(dlg->pnlColors, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dlg->lblFG->isVisible());
        QCOMPARE(countColor(grabEditor(dlg->txtSample), red), 0);
        QTest::mouseClick(dlg->grdColors, Qt::LeftButton, {}, dlg->grdColors->CellRect(kRedCell).center());
        QVERIFY(countColor(grabEditor(dlg->txtSample), red) > 0);
    }));
    const QMap<QString, int> values{{"EOFColor", EditorOption.EOFColor},
                                    {"CRColor", EditorOption.CRColor},
                                    {"SemiSpaceColor", EditorOption.SemiSpaceColor},
                                    {"SpaceColor", EditorOption.SpaceColor},
                                    {"ULColor", EditorOption.ULColor}};
    // Every field except the chosen one has to be none still, which catches an entry tied to the
    // wrong setting.
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(it.value(), it.key() == field ? kRed : clNone);

    // The open editor draws the mark, and where the mark belongs.
    const QImage image = grabEditor(editor);
    QVERIFY(countColor(image, red) > 0);
    auto *vp = editor->viewport();
    // Scintilla counts from the corner of the text area, the grabbed image from the corner of the
    // whole editor with its ruler; this is the distance between them.
    const QPoint origin = vp->mapTo(editor, QPoint(0, 0));
    // The rectangle that Chars characters take up from character Index of Line, in image
    // coordinates.
    auto posRect = [&](int Line, int Index, int Chars) {
        // Characters, not bytes: the full-width blank takes three.
        auto after = [&](long Pos, int N) {
            // Moves by whole characters, whatever number of bytes each of them has.
            for (int i = 0; i < N; ++i)
                Pos = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, Pos);
            return Pos;
        };
        const long p = after(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, Line), Index);
        const long q = after(p, Chars);
        // These messages take the position as their second argument; the first is unused and stays
        // zero.
        const int x1 = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, p));
        const int x2 = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, q));
        const int y = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, p));
        const int h = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        // At least one pixel wide, so a range of no characters still gives a strip at its
        // position, which the callers widen to the right.
        return QRect(origin.x() + x1, origin.y() + y, std::max(1, x2 - x1), h);
    };
    if (field == QLatin1String("SemiSpaceColor")) {
        // The blank after "SELECT", not the letter after it.
        QVERIFY(countColor(image, red, posRect(0, 6, 1)) > 0);
        // The neighbouring letter stays free of red, so the mark is drawn in its own cell only.
        QCOMPARE(countColor(image, red, posRect(0, 7, 1)), 0);
    } else if (field == QLatin1String("SpaceColor")) {
        QVERIFY(countColor(image, red, posRect(1, 6, 1)) > 0);
        QCOMPARE(countColor(image, red, posRect(1, 0, 4)), 0);
    } else if (field == QLatin1String("CRColor")) {
        // After the end of the first line, none after the last.
        QVERIFY(countColor(image, red, posRect(0, 11, 0).adjusted(0, 0, 30, 0)) > 0);
        // Runs from the start of the last line to 60 pixels past its end, so a line-end mark there
        // would be found.
        QCOMPARE(countColor(image, red, posRect(1, 0, 8).adjusted(0, 0, 60, 0)), 0);
    } else if (field == QLatin1String("EOFColor")) {
        QCOMPARE(countColor(image, red, posRect(0, 0, 11).adjusted(0, 0, 60, 0)), 0);
        // Character 8 is the end of the second line, and so of the text; the mark has to appear
        // within 80 pixels to the right of it.
        QVERIFY(countColor(image, red, posRect(1, 8, 0).adjusted(0, 0, 80, 0)) > 0);
    } else if (field == QLatin1String("ULColor")) {
        // Under the caret's line.
        const QRect line0 = posRect(0, 0, 11);
        // Looks only at the lowest two pixel rows of the line, so red elsewhere in the line would
        // not pass for the underline.
        QVERIFY(countColor(image, red, QRect(line0.left(), line0.bottom() - 1, line0.width(), 2)) > 0);
    }
}

void TestFEditorOption::commentColourAndBackground()
{
    TkvMemo *editor = openEditor(QStringLiteral("/* note */ SELECT 1"));
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) {
        dlg->pagEditor->setCurrentWidget(dlg->tabColor);
        dlg->lstColors->setCurrentRow(1);
        // An entry of this state has a background as well, unlike the marks, so the right button
        // works on it.
        QCOMPARE(dlg->ColorManager()->State(), csFountainColor);
        QVERIFY(dlg->grdColors->BackgroundEnabled());
        // Comment: red text on no background ("BG" shown for none).
        QVERIFY(dlg->lblBG->isVisible());
        QTest::mouseClick(dlg->grdColors, Qt::LeftButton, {}, dlg->grdColors->CellRect(kRedCell).center());
        QTest::mouseClick(dlg->grdColors, Qt::RightButton, {}, dlg->grdColors->CellRect(11).center()); // yellow
        QVERIFY(!dlg->lblBG->isVisible());
        // Left set the foreground and right the background; the sample's lexer has to follow
        // before OK.
        QCOMPARE(dlg->txtSample->lexer()->color(QsciLexerSQL::Comment), QColor(255, 0, 0));
        // The base colour: the grid shows its cells again when the entry is chosen.
        dlg->lstColors->setCurrentRow(0);
        dlg->lstColors->setCurrentRow(1);
        QCOMPARE(dlg->grdColors->ForegroundIndex(), kRedCell);
        QCOMPARE(dlg->grdColors->BackgroundIndex(), 11);
        // The reserved words: background taken away by a right click on "指定なし".
        dlg->lstColors->setCurrentRow(3);
        QTest::mouseClick(dlg->pnlColors, Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(dlg->lblBG->isVisible());
    }));
    QCOMPARE(EditorOption.CommentColor, kRed);
    // Yellow in the order of the settings: red in the low byte, green in the next, no blue. The
    // editor's paper below is the same colour as QColor writes it.
    QCOMPARE(EditorOption.CommentBkColor, 0x00FFFF);
    QCOMPARE(EditorOption.ReserveBkColor, clNone);
    QCOMPARE(editor->lexer()->color(QsciLexerSQL::Comment), QColor(255, 0, 0));
    QCOMPARE(editor->lexer()->paper(QsciLexerSQL::Comment), QColor(255, 255, 0));
    const QImage image = grabEditor(editor);
    // The lexer's colours alone do not prove that anything is drawn, so the yellow is looked for
    // in the picture as well.
    QVERIFY(countColor(image, QColor(255, 255, 0)) > 0);
}

void TestFEditorOption::rulerUnitOnImage()
{
    // The long tick of the ruler stands every unit columns: at column 8 only with the unit 8.
    auto longTickAt8 = [](TkvMemo *m) {
        QWidget *ruler = m->Ruler();
        // Returns -1 when there is no ruler, so a hidden ruler cannot be taken for one without a
        // tick.
        if (!ruler)
            return -1;
        QCoreApplication::processEvents();
        const QImage img = ruler->grab().toImage();
        // ColumnX counts from the text area, so the offset between text area and ruler turns it
        // into a column of the ruler's image.
        const int x = m->viewport()->x() - ruler->x() + m->ColumnX(8);
        const int h = img.height();
        // Between a fifth and a half of the height above the bottom: only a long tick is there.
        const QColor c = img.pixelColor(x, h - 1 - h * 2 / 5);
        return c == ruler->palette().color(QPalette::ButtonText) ? 1 : 0;
    };
    TkvMemo *editor = openEditor(QStringLiteral("SELECT 1"));
    // The default unit is 10, so the long ticks stand at 10 and 20, and column 8 has a short one
    // at most.
    QCOMPARE(longTickAt8(editor), 0);
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) {
        dlg->pagEditor->setCurrentWidget(dlg->tabColor);
        QCoreApplication::processEvents();
        QCOMPARE(longTickAt8(dlg->txtSample), 0);
        dlg->grpRulerRange->button(1)->click();
        QCOMPARE(longTickAt8(dlg->txtSample), 1);
    }));
    QCOMPARE(EditorOption.RulerSize, 8);
    QCOMPARE(longTickAt8(editor), 1);
    // Hidden: no ruler, and the text moves up.
    const int top = editor->viewport()->y();
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) { dlg->chkRulerVisible->click(); }));
    QCOMPARE(longTickAt8(editor), -1);
    QVERIFY(editor->viewport()->y() < top);
}

void TestFEditorOption::searchHitColours()
{
    // The search hit is the selection: its background follows the entry, and none gives the
    // editor's own selection colour back.
    TkvMemo *editor = openEditor(QStringLiteral("SELECT abc FROM t"));
    // With everything selected, the selection colour covers enough of the picture to be counted.
    editor->selectAll();
    const QColor red(255, 0, 0);
    QCOMPARE(countColor(grabEditor(editor), red), 0);
    QVERIFY(runDialog([](TfrmEditorOption *dlg) {
        dlg->pagEditor->setCurrentWidget(dlg->tabColor);
        dlg->lstColors->setCurrentRow(9);
        // The right button sets the background, the part of this entry that shows as the
        // selection.
        QTest::mouseClick(dlg->grdColors, Qt::RightButton, {}, dlg->grdColors->CellRect(kRedCell).center());
    }));
    QCOMPARE(EditorOption.SearchBkColor, kRed);
    // More than a hundred pixels means a filled area rather than a few coloured edges.
    QVERIFY(countColor(grabEditor(editor), red) > 100);
    QVERIFY(runDialog([](TfrmEditorOption *dlg) {
        dlg->pagEditor->setCurrentWidget(dlg->tabColor);
        dlg->lstColors->setCurrentRow(9);
        QTest::mouseClick(dlg->pnlColors, Qt::RightButton, {}, QPoint(5, 5));
    }));
    QCOMPARE(EditorOption.SearchBkColor, clNone);
    // None has to remove the red from an editor that is already open, not only from the setting.
    QCOMPARE(countColor(grabEditor(editor), red), 0);
}

void TestFEditorOption::okChecks_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("page");    // the page shown when refused
    QTest::newRow("accepted") << "12" << "SELECT\nFROM" << "" << "";
    QTest::newRow("size 51 accepted") << "51" << "SELECT" << "" << "";
    QTest::newRow("size 0") << "0" << "SELECT" << "サイズは1以上の整数で入力して下さい。" << "色・フォント";
    // An empty field is refused with the same message as a size of zero.
    QTest::newRow("size empty") << "" << "SELECT" << "サイズは1以上の整数で入力して下さい。" << "色・フォント";
    // The message names the word without the blanks typed around it, so trimming comes before the
    // check.
    QTest::newRow("inner blank") << "12" << "SELECT\n  ORDER BY  \nFROM"
                                 << "予約語に空白が含まれているため登録できません。(ORDER BY)" << "予約語";
    QTest::newRow("inner tab") << "12" << "GROUP\tBY" << "予約語に空白が含まれているため登録できません。(GROUP\tBY)"
                               << "予約語";
    // Blanks and tabs at the ends are cut off and do not count as blanks inside a word.
    QTest::newRow("surrounding blanks only") << "12" << "  SELECT  \n\tFROM" << "" << "";
    // Both fields are wrong here, but only the size is reported, so one OK shows one message.
    QTest::newRow("size checked first") << "0" << "ORDER BY" << "サイズは1以上の整数で入力して下さい。"
                                        << "色・フォント";
}

// Calls the OK handler directly on a dialog that is not shown, and tells acceptance from refusal
// by the dialog's result and the messages recorded.
void TestFEditorOption::okChecks()
{
    QFETCH(QString, size);
    QFETCH(QString, words);
    QFETCH(QString, message);
    QFETCH(QString, page);
    const TkvEditorOption before = EditorOption;
    const QStringList wordsBefore = ReserveWordList;
    TfrmEditorOption dlg;
    dlg.LoadFrom(EditorOption, ReserveWordList);
    dlg.txtFontSize->setText(size);
    dlg.txtReserve->setPlainText(words);
    KvDialogAnswers answers;
    dlg.btnOkClick();
    if (message.isEmpty()) {
        QVERIFY(answers.texts.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(answers.texts, QStringList{message});
    // Also the result a new dialog starts with, so this shows that OK did not accept it.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The dialog opens on the general page, so this proves that it moved to the page with the
    // refused field.
    QCOMPARE(dlg.pagEditor->tabText(dlg.pagEditor->currentIndex()), page);
    // Nothing stored.
    QCOMPARE(ReserveWordList, wordsBefore);
    QCOMPARE(EditorOption.FontSize, before.FontSize);
}

void TestFEditorOption::reserveWordsCleaned()
{
    QVERIFY(runDialog([](TfrmEditorOption *dlg) {
        dlg->txtReserve->setPlainText(QStringLiteral("\n\n  ZETA  \nALPHA\n\nMYWORD\n\n\n\nBETA\n"));
    }));
    // Trimmed, leading empty lines gone, two breaks become one in one pass (a longer run is
    // shortened only), typed order kept.
    QCOMPARE(ReserveWordList, QStringList({"ZETA", "ALPHA", "MYWORD", "", "BETA"}));
    // Written in small letters while the list has capitals, so the match has to ignore case.
    TkvMemo *editor = openEditor(QStringLiteral("zeta select"));
    QCOMPARE(editor->ReserveWords(), ReserveWordList);
    // ZETA is coloured as a reserved word, SELECT (not in the list any more) is not.
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    QCOMPARE(int(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0)), int(QsciLexerSQL::Keyword));
    // Position 6 lies inside "select", which begins at 5.
    QVERIFY(int(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 6)) != int(QsciLexerSQL::Keyword));
}

void TestFEditorOption::reserveWordsInitialValues()
{
    QStringList defaults;
    AddDefaultReserveWords(defaults);
    // The button fills in the words sorted, so the expected list has to be sorted too.
    defaults.sort();
    TfrmEditorOption dlg;
    dlg.LoadFrom(EditorOption, ReserveWordList);
    // A text unlike the defaults, so that both answers to the question leave a visible result.
    dlg.txtReserve->setPlainText(QStringLiteral("ONLYTHIS"));
    {
        KvDialogAnswers answers(IDNO);
        dlg.btnInitReserveword->click();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("予約語を初期値に戻しますか？")});
        QCOMPARE(dlg.txtReserve->toPlainText(), QStringLiteral("ONLYTHIS"));
    }
    KvDialogAnswers answers(IDYES);
    dlg.btnInitReserveword->click();
    QCOMPARE(dlg.txtReserve->toPlainText().split(QLatin1Char('\n')), defaults);
    // Makes sure that the list compared above was a real one and not nearly empty.
    QVERIFY(defaults.contains(QStringLiteral("SELECT")) && defaults.size() > 100);
}

void TestFEditorOption::fontNotOffered()
{
    // Set in the options directly, as if the stored family were no longer installed.
    EditorOption.FontName = QStringLiteral("No Such Font Family");
    const QStringList offered = TfrmEditorOption::FixedPitchFamilies();
    QVERIFY(offered.size() >= 2);
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) {
        QCOMPARE(dlg->lstFontName->currentItem()->text(), offered.first());
        QCOMPARE(dlg->SampleProp().FontName, offered.first());
    }));
    // OK stores the family the dialog showed, so the unknown name is replaced even though the user
    // chose nothing.
    QCOMPARE(EditorOption.FontName, offered.first());
    // A family chosen from the list is stored and shown.
    QVERIFY(runDialog([&](TfrmEditorOption *dlg) { dlg->lstFontName->setCurrentRow(0); }));
    QCOMPARE(EditorOption.FontName, offered.first());
}

void TestFEditorOption::cancelKeepsEverything()
{
    // A copy, so the comparisons below do not look at the same global twice.
    const TkvEditorOption before = EditorOption;
    const QStringList words = ReserveWordList;
    TkvMemo *editor = openEditor(QStringLiteral("SELECT 1"));
    QVERIFY(runDialog(
        [](TfrmEditorOption *dlg) {
            dlg->chkAutoIndent->click();
            dlg->chkRulerVisible->click();
            dlg->txtReserve->setPlainText(QStringLiteral("X"));
        },
        false));
    QCOMPARE(EditorOption.AutoIndent, before.AutoIndent);
    QCOMPARE(EditorOption.ShowRuler, before.ShowRuler);
    QCOMPARE(ReserveWordList, words);
    // The ruler was switched off in the dialog only; an editor already open has to keep its own.
    QVERIFY(editor->Ruler());
    QVERIFY(!TfrmEditorOption::ShowWindow(nullptr));
}

void TestFEditorOption::survivesRestart()
{
    QVERIFY(runDialog([](TfrmEditorOption *dlg) {
        dlg->chkSoftTab->click();
        // One step from the default 8, so 6 is expected after the restart.
        dlg->spnTabSize->stepDown();
        dlg->grpRulerRange->button(1)->click();
        dlg->chkLeftBarVisible->click();
        dlg->txtFontSize->setText(QStringLiteral("15"));
        // The end-of-file mark gets a colour and, two statements on, the full-width space loses
        // its own, so both a colour and none pass through the stored settings.
        dlg->lstColors->setCurrentRow(4);
        QTest::mouseClick(dlg->grdColors, Qt::LeftButton, {}, dlg->grdColors->CellRect(kRedCell).center());
        dlg->lstColors->setCurrentRow(7);
        QTest::mouseClick(dlg->pnlColors, Qt::LeftButton, {}, QPoint(5, 5));
        dlg->txtReserve->setPlainText(dlg->txtReserve->toPlainText() + QStringLiteral("\nMYWORD"));
    }));
    const TkvEditorOption saved = EditorOption;
    QVERIFY(ReserveWordList.contains(QStringLiteral("MYWORD")));
    SaveOptions();
    // Saving, resetting and loading stand for the restart. The check that follows shows that the
    // reset really dropped the word, so finding it later proves that it was read back.
    KvResetOptions();
    QVERIFY(!ReserveWordList.contains(QStringLiteral("MYWORD")));
    LoadOptions();
    QVERIFY(EditorOption.SoftTab && !EditorOption.ShowRecNo);
    QCOMPARE(EditorOption.TabSize, 6);
    QCOMPARE(EditorOption.RulerSize, 8);
    QCOMPARE(EditorOption.FontSize, 15);
    QCOMPARE(EditorOption.FontName, saved.FontName);
    QCOMPARE(EditorOption.EOFColor, kRed);
    QCOMPARE(EditorOption.SpaceColor, clNone);
    // The word is back, and the built-in words are there once each.
    QCOMPARE(ReserveWordList.count(QStringLiteral("MYWORD")), 1);
    QCOMPARE(ReserveWordList.count(QStringLiteral("SELECT")), 1);
    // A set holds each word once, so equal sizes mean that loading added no built-in word a second
    // time.
    QCOMPARE(QSet<QString>(ReserveWordList.begin(), ReserveWordList.end()).size(), ReserveWordList.size());
    // The dialog opens on what was read.
    TfrmEditorOption dlg;
    dlg.LoadFrom(EditorOption, ReserveWordList);
    QVERIFY(dlg.chkSoftTab->isChecked() && !dlg.chkLeftBarVisible->isChecked());
    QCOMPARE(dlg.spnTabSize->value(), 6);
    QCOMPARE(dlg.txtFontSize->text(), QStringLiteral("15"));
    // Stores the defaults again, so the settings saved above do not reach whatever loads the
    // options next.
    KvResetOptions();
    SaveOptions();
}

void TestFEditorOption::screenshot()
{
    // Pictures of the pages for a person to look at; written only when a folder is named.
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    // Both marks get a colour so that they show in the pictures; with red in the low byte,
    // 0x808000 is a dark blue-green.
    EditorOption.CRColor = 0x808000;
    EditorOption.EOFColor = 0x0000FF;
    TfrmEditorOption dlg;
    dlg.LoadFrom(EditorOption, ReserveWordList);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int i = 0; i < dlg.pagEditor->count(); ++i) {
        dlg.pagEditor->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QImage image = dlg.grab().toImage();
        // Checked without a folder as well, so each run at least draws every page once.
        QVERIFY(!image.isNull() && image.width() > 300);
        if (!dir.isEmpty())
            QVERIFY(image.save(QStringLiteral("%1/editoroption-%2.png").arg(dir).arg(i + 1)));
    }
    if (!dir.isEmpty()) {
        // Contains a double blank, a tab, a full-width blank and a comment, so the marks and
        // colours have something to show on.
        TkvMemo *editor = openEditor(QStringLiteral("SELECT a,  b\r\n\tFROM t\u3000x -- note\r\nWHERE 1 = 1"));
        editor->setCursorPosition(1, 2);
        QVERIFY(grabEditor(editor).save(dir + QStringLiteral("/editoroption-editor.png")));
    }
    dlg.reject();
}

// As the class with Q_OBJECT stands in this source file, its moc output is included below it.
KV_TEST_MAIN(TestFEditorOption)
#include "test_feditoption.moc"
