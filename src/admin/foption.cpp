// The options dialog: eight pages over Option, FormatOption and the command shortcuts.
#include "foption.h"

#include "fmain.h"
#include "fobject.h"
#include "foption_keys.h"
#include "fxlssql.h"
#include "kvcommands.h"
#include "kvimages.h"
#include "kvdlgctl.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_sqlformat.h"
#include "kvsub_types.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lets the user edit the program's settings in a tabbed dialog. The constructor only creates and
// connects the controls; LoadOption then copies Option, FormatOption and the shortcuts into them,
// and has to run before the dialog is shown, as ShowWindow does. While the dialog is open the
// changes live in the controls alone, including the formatted sample and the texts of the shortcut
// tree. OK runs CheckOption first and StoreOption only when it passes; that writes the settings
// back, passes the shortcuts to the main window and updates the open connection windows.
const QString kFontSample = QStringLiteral("ABCxzy\r\nあいう亜井宇");

// QButtonGroup gives -1 when no button is checked, which can happen when a setting held a value
// without a button. The callers pass the present setting as Default, so such a value is kept
// instead of being overwritten with -1.
int checkedId(QButtonGroup *Group, int Default)
{
    const int id = Group->checkedId();
    return id < 0 ? Default : id;
}

// MaxLength limits the characters typed, not the value: 3 lets 999 through. Ranges that matter are
// tested in CheckOption when OK is pressed.
TkvNumEdit *numEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *e = new TkvNumEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMaxLength(MaxLength);
    e->setMaximumWidth(90);
    return e;
}

QCheckBox *checkBox(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *c = new QCheckBox(Caption, Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QPushButton *browseButton(QWidget *Parent, const char *Name)
{
    auto *b = new QPushButton(QStringLiteral("..."), Parent);
    b->setObjectName(QLatin1String(Name));
    b->setMaximumWidth(32);
    return b;
}

// A font list with the families of the system, the setting's entry selected when installed.
QListWidget *fontList(QWidget *Parent, const char *Name)
{
    // Only the family names are filled in here. The selection comes later from selectFont, when
    // LoadOption runs.
    auto *l = new QListWidget(Parent);
    l->setObjectName(QLatin1String(Name));
    l->addItems(QFontDatabase::families());
    l->setMinimumHeight(110);
    return l;
}

QPlainTextEdit *fontSample(QWidget *Parent, const char *Name)
{
    auto *s = new QPlainTextEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->setReadOnly(true);
    s->setPlainText(kFontSample);
    s->setMaximumHeight(70);
    return s;
}

// A size of 0 or less becomes 10, because QFont accepts only point sizes above 0. The fixed pitch
// and the monospace hint steer Qt to a similar font when the named family is not installed.
void setSampleFont(QPlainTextEdit *Sample, const QString &Name, int Size)
{
    QFont f(Name);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(Size > 0 ? Size : 10);
    Sample->setFont(f);
}

void selectFont(QListWidget *List, const QString &Name)
{
    // The old selection goes first. When the name is not in the list nothing is selected
    // afterwards, and storeFont then leaves the setting as it was, so a font missing on this
    // machine is not lost by pressing OK.
    List->setCurrentRow(-1);
    List->clearSelection();
    const auto found = List->findItems(Name, Qt::MatchExactly);
    if (!found.isEmpty()) {
        List->setCurrentItem(found.first());
        List->scrollToItem(found.first());
    }
}

// A font name is stored only when an entry of its list is selected.
void storeFont(QListWidget *List, QString &Setting)
{
    // The current item alone is not enough: a list can have a current item that is not selected,
    // and that is no choice of the user.
    if (QListWidgetItem *i = List->currentItem(); i && i->isSelected())
        Setting = i->text();
}

// The key combination a key press stands for among the program's shortcuts. Where Shift makes
// another character of a key (Shift+1 types "!" on most keyboards), the shortcut that press
// triggers is the key's own with Shift ("Ctrl+Shift+1"), not the character it types
// ("Ctrl+Shift+!", which no key press matches): the platform's key map says which, as a key
// sequence editor reads it.
QKeyCombination shortcutKeyOf(const QKeyEvent *Event)
{
    // Without Shift the event already names the key itself, so the detour through the editor is
    // needed only for shifted keys.
    if (!(Event->modifiers() & Qt::ShiftModifier))
        return Event->keyCombination();
    // The editor is never shown. It gets a copy of the press, with the native scan code and
    // modifiers the key map needs, and its first recorded combination is the answer. The copy is
    // always a KeyPress, since the caller also passes ShortcutOverride events.
    QKeySequenceEdit probe;
    QKeyEvent press(QEvent::KeyPress, Event->key(), Event->modifiers(), Event->nativeScanCode(), Event->nativeVirtualKey(),
                    Event->nativeModifiers(), Event->text(), Event->isAutoRepeat(), Event->count());
    QCoreApplication::sendEvent(&probe, &press);
    const QKeySequence read = probe.keySequence();
    // When the editor recorded nothing, the event's own combination is used, so read[0] is not
    // taken from an empty sequence.
    return read.isEmpty() ? Event->keyCombination() : read[0];
}

// The 256 column letters of a worksheet's first columns, "A" to "IV".
QStringList columnLetters()
{
    QStringList list;
    for (int i = 0; i < 256; ++i) {
        QString s;
        // The first letter appears from index 26 on. Index 26 gives 26 / 26 - 1 = 0 and 26 % 26 =
        // 0, "AA"; index 255 gives 9 - 1 = 8 and 21, "IV". The position in the list is thus the
        // column number counted from 0, which is what ExcelLeft stores.
        if (i >= 26)
            s += QChar(u'A' + i / 26 - 1);
        s += QChar(u'A' + i % 26);
        list << s;
    }
    return list;
}

// A folder is kept as typed (without surrounding blanks): no separator is added, and an emptied
// folder stays empty, which the program reads as the folder's default.
QString folderText(const TkvStrEdit *Edit)
{
    return Edit->text().trimmed();
}

QGridLayout *grid(QWidget *W)
{
    // The rows stay together at the top when the page is taller than its contents, instead of
    // spreading over the height.
    auto *g = new QGridLayout(W);
    g->setAlignment(Qt::AlignTop);
    return g;
}

// A caption, a path edit and its browse button on Row of G: the edit spans Span columns from
// column 1, the button follows it.
TkvStrEdit *pathRow(QGridLayout *G, int Row, const QString &Caption, const char *EditName, int Span, QPushButton *&Button,
                    const char *ButtonName)
{
    // The grid must already be installed on its widget, as grid() does it, because that widget
    // becomes the parent of the label, the edit and the button.
    QWidget *parent = G->parentWidget();
    G->addWidget(new QLabel(Caption, parent), Row, 0);
    auto *e = new TkvStrEdit(parent);
    e->setObjectName(QLatin1String(EditName));
    G->addWidget(e, Row, 1, 1, Span);
    Button = browseButton(parent, ButtonName);
    // With Span 4 the edit covers columns 1 to 4 and the button lands in column 5. Rows below can
    // then use columns 1 to 4 for smaller controls.
    G->addWidget(Button, Row, 1 + Span);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::function<void(TfrmOption *)> &TfrmOption::ExecHook()
{
    // The hook is one static object returned by reference, so a caller can assign a function to
    // it. It starts empty, and ShowWindow hands it to KvRunDialog with the dialog.
    static std::function<void(TfrmOption *)> hook;
    return hook;
}

// Returns the replaceable function behind the folder buttons. The default asks with the system's
// dialog, placed over the active modal window, and gives an empty text when the user cancels,
// which browseFolder takes as "keep the old path".
std::function<QString(const QString &, const QString &)> &TfrmOption::ChooseFolder()
{
    static std::function<QString(const QString &, const QString &)> choose = [](const QString &Caption,
                                                                                const QString &Start) {
        return QFileDialog::getExistingDirectory(QApplication::activeModalWidget(), Caption, Start);
    };
    return choose;
}

// Works like ChooseFolder, for one existing file: the default offers the Excel filter and a second
// one for all files, and preselects Start unless it is empty. Cancelling gives an empty text.
std::function<QString(const QString &)> &TfrmOption::ChooseFile()
{
    static std::function<QString(const QString &)> choose = [](const QString &Start) {
        QFileDialog dlg(QApplication::activeModalWidget(), QString(), Start,
                        ExcelFileFilter() + QStringLiteral(";;すべてのファイル(*.*)"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::ReadOnly, false);
        if (!Start.isEmpty())
            dlg.selectFile(Start);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                  : QString();
    };
    return choose;
}

QString TfrmOption::SampleSQL()
{
    // The sample has a comment, a column list, several AND conditions and an ORDER BY with two
    // items, so the settings for line breaks, commas, AND position and letter case all have
    // something to act on. It is only formatted, not run.
    return QStringLiteral("/* 表示サンプル */\r\n"
                          "BEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE S01.COL01 = "
                          "S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT NULL "
                          "ORDER BY COL1, COL2 DESC; END;");
}

// Creates the pages without values. The controls show the settings only after LoadOption, which
// also sets the first page and the state of the dependent controls.
TfrmOption::TfrmOption(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    auto *layout = new QVBoxLayout(this);
    pagOption = new QTabWidget(this);
    pagOption->setObjectName(QStringLiteral("pagOption"));
    // Every page's tab stays in sight.
    pagOption->setUsesScrollButtons(false);
    // Each page is also kept in a member, because refuse has to bring the page of a wrong entry to
    // the front.
    pagOption->addTab(tabObject = buildObjectPage(), QStringLiteral("オブジェクトリスト"));
    pagOption->addTab(tabDefine = buildDefinePage(), QStringLiteral("定義情報"));
    pagOption->addTab(tabSQL = buildSQLPage(), QStringLiteral("SQL実行"));
    pagOption->addTab(tabData = buildDataPage(), QStringLiteral("データ"));
    pagOption->addTab(tabFormat = buildFormatPage(), QStringLiteral("整形出力"));
    pagOption->addTab(tabKey = buildKeyPage(), QStringLiteral("キー操作"));
    pagOption->addTab(tabOutput = buildOutputPage(), QStringLiteral("外部出力"));
    pagOption->addTab(tabDetail = buildDetailPage(), QStringLiteral("詳細設定"));
    layout->addWidget(pagOption);

    // OK goes through btnOkClick, so the dialog closes with acceptance only after the checks have
    // passed.
    KvDialogButtons(this, layout, hcOption, [this] { btnOkClick(); }, btnOk, btnCancel, btnHelp);
    // F1 opens the help, except on the key tree, which takes it as a key to assign.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [] { KvShowHelp(hcOption); });
}

QWidget *TfrmOption::buildObjectPage()
{
    auto *page = new QWidget;
    auto *g = grid(page);
    rdoSort = KvRadioGroup(page, QStringLiteral("ツリー順序"), grpSort,
                         {QStringLiteral("スキーマ → オブジェクトタイプ 順"), QStringLiteral("オブジェクトタイプ → スキーマ 順")}, false);
    rdoSort->setObjectName(QStringLiteral("rdoSort"));
    g->addWidget(rdoSort, 0, 0, 1, 2);

    // Makes a group of checkable icon buttons and stores each one in the member whose address is
    // given. The number beside the object name is the object type code and serves twice, for the
    // icon and for the tooltip; the codes used here all fit the quint8 that GetObjectTypeName is
    // given.
    auto typeButtons = [page](const QString &Title, std::initializer_list<std::pair<QToolButton **, std::pair<const char *, int>>> Buttons) {
        auto *box = new QGroupBox(Title, page);
        auto *row = new QHBoxLayout(box);
        for (const auto &b : Buttons) {
            auto *t = new QToolButton(box);
            t->setObjectName(QLatin1String(b.second.first));
            t->setCheckable(true);
            t->setIcon(KvIcon(b.second.second, 24));
            t->setToolTip(GetObjectTypeName(quint8(b.second.second)));
            t->setIconSize(QSize(24, 24));
            t->setAutoRaise(false);
            *b.first = t;
            row->addWidget(t);
        }
        row->addStretch(1);
        return box;
    };
    g->addWidget(typeButtons(QStringLiteral("表示するオブジェクトタイプ"),
                             {{&btnTable, {"btnTable", 45}}, {&btnIndex, {"btnIndex", 46}}, {&btnView, {"btnView", 47}},
                              {&btnFunc, {"btnFunc", 52}}, {&btnType, {"btnType", 55}}, {&btnTrigger, {"btnTrigger", 57}},
                              {&btnSeq, {"btnSeq", 58}}, {&btnMView, {"btnMView", 61}}, {&btnConst, {"btnConst", 66}},
                              {&btnRule, {"btnRule", 127}}, {&btnAgrg, {"btnAgrg", 128}}}),
                 1, 0, 1, 2);
    g->addWidget(typeButtons(QStringLiteral("表示するオブジェクトタイプ（Postgres Plus接続用）"),
                             {{&btnProc, {"btnProc", 51}}, {&btnPack, {"btnPack", 53}}, {&btnPackB, {"btnPackB", 54}},
                              {&btnSynonym, {"btnSynonym", 60}}}),
                 2, 0, 1, 2);
    chkData = checkBox(page, "chkData", QStringLiteral("オブジェクト固有の詳細情報を表示する"));
    chkRowSelect = checkBox(page, "chkRowSelect", QStringLiteral("オブジェクト選択時、行全体を反転する"));
    chkDelErr = checkBox(page, "chkDelErr", QStringLiteral("オブジェクト一括削除時のエラーを無視する"));
    chkFind = checkBox(page, "chkFind", QStringLiteral("絞り込み検索機能を表示する"));
    chkFindAuto = checkBox(page, "chkFindAuto", QStringLiteral("総称検索を行う ( LIKE '%検索値%' )"));
    chkProgress = checkBox(page, "chkProgress", QStringLiteral("一覧表示中の途中経過を表示する"));
    chkUserFirst = checkBox(page, "chkUserFirst", QStringLiteral("接続スキーマを一番最初に表示する"));
    int row = 3;
    for (QCheckBox *c : {chkData, chkRowSelect, chkDelErr, chkFind})
        g->addWidget(c, row++, 0, 1, 2);
    // This box depends on chkFind in the row above and therefore sits in column 1. The minimum
    // width of column 0 makes the indent.
    g->addWidget(chkFindAuto, row++, 1);
    g->addWidget(chkProgress, row++, 0, 1, 2);
    g->addWidget(chkUserFirst, row++, 0, 1, 2);
    g->setColumnMinimumWidth(0, 24);
    g->setColumnStretch(1, 1);
    // The signal toggled is used rather than clicked, so the dependent box also follows when
    // LoadOption sets the check from code.
    connect(chkFind, &QCheckBox::toggled, this, &TfrmOption::chkFindClick);
    return page;
}

QWidget *TfrmOption::buildDefinePage()
{
    auto *page = new QWidget;
    auto *g = grid(page);
    g->addWidget(new QLabel(QStringLiteral("各種オブジェクト定義画面の、共通設定を入力します。"), page), 0, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("初期表示タブ"), page), 1, 0);
    cmbOpenMode = new QComboBox(page);
    cmbOpenMode->setObjectName(QStringLiteral("cmbOpenMode"));
    cmbOpenMode->addItems({QStringLiteral("定義情報"), QStringLiteral("ソース情報"), QStringLiteral("データ")});
    g->addWidget(cmbOpenMode, 1, 1, 1, 2);
    chkShowDDL = checkBox(page, "chkShowDDL", QStringLiteral("定義変更時に実行される DDL 文を表示する"));
    chkShowStorageSource = checkBox(page, "chkShowStorageSource", QStringLiteral("SQL文に領域情報を含める"));
    chkShowColumnSource = checkBox(page, "chkShowColumnSource", QStringLiteral("SQL文に項目名を含める(VIEW)"));
    chkCloseDDL = checkBox(page, "chkCloseDDL",
                           QStringLiteral("定義変更時にエラーが発生しなかった場合、自動で DDL 実行画面を閉じる"));
    int row = 2;
    for (QCheckBox *c : {chkShowDDL, chkShowStorageSource, chkShowColumnSource, chkCloseDDL})
        g->addWidget(c, row++, 0, 1, 4);

    // Builds the rows for saving a source: the main box, its three sub-options on one line, and
    // the folder with its button. It writes the created controls into the members passed by
    // reference and moves the shared row counter on, so the order of the two calls below decides
    // the order on the page.
    auto sourceGroup = [&](QCheckBox *&Main, const char *MainName, const QString &Caption, QCheckBox *&Dialog,
                           QCheckBox *&Renum, QCheckBox *&Head, const char *Prefix, QLabel *&Label, TkvStrEdit *&Edit,
                           QPushButton *&Button, const char *EditName, const char *ButtonName) {
        Main = checkBox(page, MainName, Caption);
        g->addWidget(Main, row++, 0, 1, 4);
        auto *subs = new QHBoxLayout;
        // The object name is put together from the prefix, "chkBeforeSrc" + "Dialog" giving
        // "chkBeforeSrcDialog". The temporary byte array lives to the end of the whole expression,
        // long enough for checkBox to copy the name.
        Dialog = checkBox(page, QByteArray(QByteArray(Prefix) + "Dialog").constData(), QStringLiteral("ダイアログ表示"));
        Renum = checkBox(page, QByteArray(QByteArray(Prefix) + "Renum").constData(), QStringLiteral("自動採番"));
        Head = checkBox(page, QByteArray(QByteArray(Prefix) + "Head").constData(), QStringLiteral("修正履歴"));
        for (QCheckBox *c : {Dialog, Renum, Head})
            subs->addWidget(c);
        subs->addStretch(1);
        g->addLayout(subs, row++, 1, 1, 3);
        Label = new QLabel(QStringLiteral("出力先"), page);
        g->addWidget(Label, row, 1);
        Edit = new TkvStrEdit(page);
        Edit->setObjectName(QLatin1String(EditName));
        Edit->setMinimumWidth(360);
        g->addWidget(Edit, row, 2);
        Button = browseButton(page, ButtonName);
        // Only the last of the three widgets advances the counter, because label, edit and button
        // share one row.
        g->addWidget(Button, row++, 3);
    };
    sourceGroup(chkBeforeSource, "chkBeforeSource", QStringLiteral("変更前のソースを保存する"), chkBeforeSrcDialog,
                chkBeforeSrcRenum, chkBeforeSrcHead, "chkBeforeSrc", lblBeforeSource, txtBeforeSource, btnBeforeSource,
                "txtBeforeSource", "btnBeforeSource");
    sourceGroup(chkAfterSource, "chkAfterSource", QStringLiteral("変更後のソースを保存する"), chkAfterSrcDialog,
                chkAfterSrcRenum, chkAfterSrcHead, "chkAfterSrc", lblAfterSource, txtAfterSource, btnAfterSource,
                "txtAfterSource", "btnAfterSource");
    chkBackupData = checkBox(page, "chkBackupData", QStringLiteral("テーブル再作成時に、データ退避テーブルを作成する"));
    chkDefaultAutoQuote = checkBox(page, "chkDefaultAutoQuote",
                                   QStringLiteral("省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)"));
    g->addWidget(chkBackupData, row++, 0, 1, 4);
    g->addWidget(chkDefaultAutoQuote, row++, 0, 1, 4);
    g->setColumnMinimumWidth(0, 24);
    g->setColumnStretch(2, 1);
    // The main box switches its dependents through the signal, and LoadOption calls the same slots
    // directly for the starting state.
    connect(chkBeforeSource, &QCheckBox::toggled, this, &TfrmOption::chkBeforeSourceClick);
    connect(chkAfterSource, &QCheckBox::toggled, this, &TfrmOption::chkAfterSourceClick);
    connect(btnBeforeSource, &QPushButton::clicked, this,
            [this] { browseFolder(txtBeforeSource, QStringLiteral("出力先を選択して下さい。")); });
    connect(btnAfterSource, &QPushButton::clicked, this,
            [this] { browseFolder(txtAfterSource, QStringLiteral("出力先を選択して下さい。")); });
    return page;
}

QWidget *TfrmOption::buildSQLPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *builder = new QGroupBox(QStringLiteral("SQLビルダ"), page);
    auto *h = new QHBoxLayout(builder);
    // Both font groups have the same build: list, size and sample. The lambda captures the builder
    // box and its layout by reference, which is fine because it is called only inside this method.
    auto fontGroup = [&](const QString &Title, QListWidget *&List, const char *ListName, TkvNumEdit *&Size,
                         const char *SizeName, QPlainTextEdit *&Sample, const char *SampleName) {
        auto *box = new QGroupBox(Title, builder);
        auto *g = grid(box);
        List = fontList(box, ListName);
        g->addWidget(List, 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("サイズ(pt)"), box), 1, 0);
        Size = numEdit(box, SizeName, 3);
        g->addWidget(Size, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("サンプル"), box), 2, 0, 1, 2);
        Sample = fontSample(box, SampleName);
        g->addWidget(Sample, 3, 0, 1, 2);
        h->addWidget(box);
    };
    fontGroup(QStringLiteral(" ダイアグラム部 "), lstDiagramFontName, "lstDiagramFontName", txtDiagramFontSize,
              "txtDiagramFontSize", txtDiagramFontSample, "txtDiagramFontSample");
    fontGroup(QStringLiteral(" グリッド部 "), lstGridFontName, "lstGridFontName", txtGridFontSize, "txtGridFontSize",
              txtGridFontSample, "txtGridFontSample");
    v->addWidget(builder);
    auto *exec = new QGroupBox(QStringLiteral("SQL実行"), page);
    auto *g = grid(exec);
    g->addWidget(new QLabel(QStringLiteral("SQL履歴数"), exec), 0, 0);
    txtSQLBuf = numEdit(exec, "txtSQLBuf", 3);
    g->addWidget(txtSQLBuf, 0, 1);
    chkUsePartial = checkBox(exec, "chkUsePartial", QStringLiteral("文字選択された範囲のSQLのみを実行する"));
    g->addWidget(chkUsePartial, 1, 0, 1, 3);
    g->setColumnStretch(2, 1);
    v->addWidget(exec);
    v->addStretch(1);

    // A click changes the family of the sample at once and keeps the point size the sample already
    // has. The setting itself waits for OK, when storeFont reads the selected entry.
    connect(lstDiagramFontName, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *i) { setSampleFont(txtDiagramFontSample, i->text(), txtDiagramFontSample->font().pointSize()); });
    connect(lstGridFontName, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *i) { setSampleFont(txtGridFontSample, i->text(), txtGridFontSample->font().pointSize()); });
    return page;
}

QWidget *TfrmOption::buildDataPage()
{
    auto *page = new QWidget;
    auto *g = grid(page);
    auto *result = new QGroupBox(QStringLiteral(" 結果表示 "), page);
    auto *rg = grid(result);
    lstDataFontName = fontList(result, "lstDataFontName");
    rg->addWidget(lstDataFontName, 0, 0, 4, 1);
    rg->addWidget(new QLabel(QStringLiteral("サイズ(pt)"), result), 0, 1);
    txtDataFontSize = numEdit(result, "txtDataFontSize", 3);
    rg->addWidget(txtDataFontSize, 0, 2);
    rg->addWidget(new QLabel(QStringLiteral("サンプル"), result), 1, 1);
    txtDataFontSample = fontSample(result, "txtDataFontSample");
    rg->addWidget(txtDataFontSample, 2, 1, 2, 2);
    rdoDataShowMode = KvRadioGroup(result, QStringLiteral("横方向出力時の表示方法"), grpDataShowMode,
                                 {QStringLiteral("標準"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")}, true);
    rdoDataShowMode->setObjectName(QStringLiteral("rdoDataShowMode"));
    rg->addWidget(rdoDataShowMode, 4, 0, 1, 3);
    rg->addWidget(new QLabel(QStringLiteral("横方向出力時の列幅(字数)"), result), 5, 0);
    txtDataColWidthH = numEdit(result, "txtDataColWidthH", 3);
    rg->addWidget(txtDataColWidthH, 5, 1);
    rg->addWidget(new QLabel(QStringLiteral("縦方向出力時の最大列幅(字数)"), result), 6, 0);
    txtDataColWidthV = numEdit(result, "txtDataColWidthV", 3);
    rg->addWidget(txtDataColWidthV, 6, 1);
    g->addWidget(result, 0, 0, 1, 2);

    auto *table = new QGroupBox(QStringLiteral(" テーブル・ビューのデータ表示 "), page);
    auto *tg = grid(table);
    chkShowWhereGrid = checkBox(table, "chkShowWhereGrid", QStringLiteral("抽出条件・ソート順設定画面を予め開いておく"));
    chkWhereAutoQuote = checkBox(table, "chkWhereAutoQuote",
                                 QStringLiteral("抽出条件に文字列を指定した際、シングルクォーテーョンを自動付加する"));
    chkUpdateMode = checkBox(table, "chkUpdateMode", QStringLiteral("初期状態をデータ編集可能にする"));
    tg->addWidget(chkShowWhereGrid, 0, 0, 1, 2);
    tg->addWidget(chkWhereAutoQuote, 1, 0, 1, 2);
    tg->addWidget(chkUpdateMode, 2, 0, 1, 2);
    g->addWidget(table, 1, 0, 1, 2);

    auto *formats = new QGroupBox(QStringLiteral("日付型の表示書式"), page);
    auto *fg = grid(formats);
    fg->addWidget(new QLabel(QStringLiteral("日付"), formats), 0, 0);
    cmbDateFormat = new QComboBox(formats);
    cmbDateFormat->setObjectName(QStringLiteral("cmbDateFormat"));
    // The format can be typed freely, and NoInsert keeps typed texts out of the drop-down list.
    // StoreOption reads the text, not the index, so a format need not be one of the entries.
    cmbDateFormat->setEditable(true);
    cmbDateFormat->setInsertPolicy(QComboBox::NoInsert);
    cmbDateFormat->addItems({QStringLiteral("yy/MM/dd"), QStringLiteral("yyyy/MM/dd"), QStringLiteral("MM/dd/yy"),
                             QStringLiteral("MM/dd/yyyy"), QStringLiteral("dd/MM/yy"), QStringLiteral("dd/MM/yyyy")});
    fg->addWidget(cmbDateFormat, 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("時刻"), formats), 0, 2);
    cmbTimeFormat = new QComboBox(formats);
    cmbTimeFormat->setObjectName(QStringLiteral("cmbTimeFormat"));
    cmbTimeFormat->setEditable(true);
    cmbTimeFormat->setInsertPolicy(QComboBox::NoInsert);
    cmbTimeFormat->addItem(QStringLiteral("HH:mm:ss"));
    fg->addWidget(cmbTimeFormat, 0, 3);
    g->addWidget(formats, 2, 0, 1, 2);

    g->addWidget(new QLabel(QStringLiteral("件数を指定して開く場合の既定レコード件数"), page), 3, 0);
    // Nine digits at most, 999999999, stay below the 2147483647 an int can hold; a tenth digit
    // could pass it.
    txtDefTopRecord = numEdit(page, "txtDefTopRecord", 9);
    g->addWidget(txtDefTopRecord, 3, 1);
    chkAddStripe = checkBox(page, "chkAddStripe", QStringLiteral("グリッドを一行ごとに色分けする"));
    g->addWidget(chkAddStripe, 4, 0, 1, 2);

    connect(lstDataFontName, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *i) { setSampleFont(txtDataFontSample, i->text(), txtDataFontSample->font().pointSize()); });
    return page;
}

QWidget *TfrmOption::buildFormatPage()
{
    auto *page = new QWidget;
    auto *g = grid(page);
    auto *row0 = new QHBoxLayout;
    row0->addWidget(new QLabel(QStringLiteral("インデント"), page));
    txtIndent = numEdit(page, "txtIndent", 2);
    row0->addWidget(txtIndent);
    row0->addStretch(1);
    g->addLayout(row0, 0, 0, 1, 2);
    rdoItemReturn = KvRadioGroup(page, QStringLiteral("項目の改行"), grpItemReturn, {QStringLiteral("1行ずつ"), QStringLiteral("なし")}, true);
    rdoReservePos = KvRadioGroup(page, QStringLiteral("予約語の位置"), grpReservePos, {QStringLiteral("右揃え"), QStringLiteral("左揃え")}, true);
    rdoCommaPos = KvRadioGroup(page, QStringLiteral("カンマの位置"), grpCommaPos, {QStringLiteral("行頭"), QStringLiteral("行末")}, true);
    rdoAndPos = KvRadioGroup(page, QStringLiteral("AND(OR)の位置"), grpAndPos, {QStringLiteral("行頭"), QStringLiteral("行末")}, true);
    // The two conversion groups share these captions, so an id means the same for reserved words
    // and for items.
    const QStringList trans{QStringLiteral("大文字"), QStringLiteral("小文字"), QStringLiteral("変更しない")};
    rdoReserveTran = KvRadioGroup(page, QStringLiteral("予約語の変換"), grpReserveTran, trans, true);
    rdoItemTran = KvRadioGroup(page, QStringLiteral("項目の変換"), grpItemTran, trans, true);
    const std::pair<QGroupBox *, const char *> named[] = {
        {rdoItemReturn, "rdoItemReturn"}, {rdoReservePos, "rdoReservePos"}, {rdoCommaPos, "rdoCommaPos"},
        {rdoAndPos, "rdoAndPos"},         {rdoReserveTran, "rdoReserveTran"}, {rdoItemTran, "rdoItemTran"}};
    int i = 0;
    // The six groups fill two columns from row 1 on. Number 3 goes to row 1 + 3 / 2 = 2, column 1,
    // and the last, number 5, to row 3, which leaves row 4 for the sample.
    for (const auto &n : named) {
        n.first->setObjectName(QLatin1String(n.second));
        g->addWidget(n.first, 1 + i / 2, i % 2);
        ++i;
    }
    txtFormat = new QPlainTextEdit(page);
    txtFormat->setObjectName(QStringLiteral("txtFormat"));
    // Shown only: no caret, no selection, no focus, on the colour of a disabled edit, but with
    // text as readable as in an editor.
    txtFormat->setReadOnly(true);
    txtFormat->setFocusPolicy(Qt::NoFocus);
    txtFormat->setTextInteractionFlags(Qt::NoTextInteraction);
    {
        QPalette pal = txtFormat->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        txtFormat->setPalette(pal);
    }
    txtFormat->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    txtFormat->setFont(mono);
    txtFormat->setMinimumHeight(320);
    g->addWidget(txtFormat, 4, 0, 1, 2);
    // The signal idClicked comes from the user's clicks, not from checks set in code. LoadOption
    // can therefore set all six groups first and format the sample once at its end.
    for (QButtonGroup *b : {grpItemReturn, grpReservePos, grpCommaPos, grpAndPos, grpReserveTran, grpItemTran})
        connect(b, &QButtonGroup::idClicked, this, [this](int) { KvGuard([this] { FormatChange(); }); });
    // This signal also fires when the text is set from code, which is why LoadOption blocks it
    // while it fills in the indent.
    connect(txtIndent, &QLineEdit::textChanged, this, [this] { KvGuard([this] { txtIndentChange(); }); });
    return page;
}

QWidget *TfrmOption::buildKeyPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    lblShortCut = new QLabel(QStringLiteral("項目を選択し、割り当てたいショートカットキーを入力して下さい。(削除したい場合はSPACEキー)"), page);
    lblShortCut->setObjectName(QStringLiteral("lblShortCut"));
    v->addWidget(lblShortCut);
    // The tree is the working copy of the shortcuts: column 1 holds the key as portable text, and
    // the user role of column 0 holds the action name. No action or setting changes before
    // storeShortCuts reads these texts.
    lstShortCut = new QTreeWidget(page);
    lstShortCut->setObjectName(QStringLiteral("lstShortCut"));
    lstShortCut->setColumnCount(2);
    lstShortCut->setHeaderLabels({QStringLiteral("機能"), QStringLiteral("ショートカット")});
    lstShortCut->setColumnWidth(0, 342);
    lstShortCut->setColumnWidth(1, 180);
    lstShortCut->header()->setStretchLastSection(false);
    lstShortCut->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstShortCut->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A cell must not open an editor, because the keys pressed on a row are captured as its new
    // shortcut.
    lstShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstShortCut->setFrameShape(QFrame::NoFrame);
    lstShortCut->setMinimumSize(540, 380);
    // The selected command shows as selected also while the tree has no focus.
    QPalette pal = lstShortCut->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    lstShortCut->setPalette(pal);
    // The dialog sees the tree's key events before the tree does; eventFilter picks out those that
    // assign a shortcut.
    lstShortCut->installEventFilter(this);
    v->addWidget(lstShortCut);
    return page;
}

QWidget *TfrmOption::buildOutputPage()
{
    auto *page = new QWidget;
    auto *g = grid(page);
    auto *excel = new QGroupBox(QStringLiteral(" EXCEL出力 "), page);
    auto *eg = grid(excel);
    txtExcelDir = pathRow(eg, 0, QStringLiteral("デフォルトの出力先"), "txtExcelDir", 4, btnExcelDir, "btnExcelDir");
    rdoExcel = KvRadioGroup(excel, QStringLiteral(" 出力方向 "), grpExcel, {QStringLiteral("縦方向"), QStringLiteral("横方向")}, true);
    rdoExcel->setObjectName(QStringLiteral("rdoExcel"));
    eg->addWidget(rdoExcel, 1, 0, 1, 2);
    chkExcelDialog = checkBox(excel, "chkExcelDialog", QStringLiteral("標準ダイアログを使用する"));
    eg->addWidget(chkExcelDialog, 1, 2, 1, 3);
    auto *forms = new QGroupBox(QStringLiteral(" フォームファイル名 "), excel);
    auto *fg = grid(forms);
    txtFormMatrix = pathRow(fg, 0, QStringLiteral("マトリックス表"), "txtFormMatrix", 4, btnFormMatrix, "btnFormMatrix");
    fg->addWidget(new QLabel(QStringLiteral("頁行数"), forms), 1, 1);
    // Five characters are enough for the highest row CheckOption accepts, 65535, but also let
    // 99999 in, so the check on OK is still needed.
    txtMatrixRow = numEdit(forms, "txtMatrixRow", 5);
    fg->addWidget(txtMatrixRow, 1, 2);
    fg->addWidget(new QLabel(QStringLiteral("桁数"), forms), 1, 3);
    txtMatrixCol = numEdit(forms, "txtMatrixCol", 3);
    fg->addWidget(txtMatrixCol, 1, 4);
    txtFormSQL = pathRow(fg, 2, QStringLiteral("ＳＱＬ結果"), "txtFormSQL", 4, btnFormSQL, "btnFormSQL");
    fg->addWidget(new QLabel(QStringLiteral("開始行"), forms), 3, 1);
    txtSQLTop = numEdit(forms, "txtSQLTop", 5);
    fg->addWidget(txtSQLTop, 3, 2);
    fg->addWidget(new QLabel(QStringLiteral("桁"), forms), 3, 3);
    cmbSQLLeft = new QComboBox(forms);
    cmbSQLLeft->setObjectName(QStringLiteral("cmbSQLLeft"));
    // The index in this list is the stored column number, so the entries must stay in the order
    // columnLetters gives them.
    cmbSQLLeft->addItems(columnLetters());
    fg->addWidget(cmbSQLLeft, 3, 4);
    fg->setColumnStretch(1, 1);
    eg->addWidget(forms, 2, 0, 1, 6);
    chkExcelRefresh = checkBox(excel, "chkExcelRefresh", QStringLiteral("最新のデータを読み直してから出力する"));
    eg->addWidget(chkExcelRefresh, 3, 0, 1, 6);
    // The Excel and the clipboard group use the same captions. Their ids are both cast to
    // TTitleMode when stored, so a change of the order affects both settings.
    const QStringList titles{QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"), QStringLiteral("出力しない")};
    rdoExcelTitle = KvRadioGroup(excel, QStringLiteral(" 列タイトル出力 "), grpExcelTitle, titles, true);
    rdoExcelTitle->setObjectName(QStringLiteral("rdoExcelTitle"));
    eg->addWidget(rdoExcelTitle, 4, 0, 1, 6);
    g->addWidget(excel, 0, 0, 1, 2);

    auto *clip = new QGroupBox(QStringLiteral(" クリップボード出力 "), page);
    auto *cg = grid(clip);
    rdoPasteColumn = KvRadioGroup(clip, QStringLiteral("項目区切り文字"), grpPasteColumn, {QStringLiteral("タブ"), QStringLiteral("カンマ")}, true);
    rdoPasteColumn->setObjectName(QStringLiteral("rdoPasteColumn"));
    cg->addWidget(rdoPasteColumn, 0, 0);
    chkPasteDialog = checkBox(clip, "chkPasteDialog", QStringLiteral("出力時に確認ダイアログを表示する"));
    cg->addWidget(chkPasteDialog, 0, 1);
    rdoPasteTitle = KvRadioGroup(clip, QStringLiteral(" 列タイトル出力 "), grpPasteTitle, titles, true);
    rdoPasteTitle->setObjectName(QStringLiteral("rdoPasteTitle"));
    cg->addWidget(rdoPasteTitle, 1, 0, 1, 2);
    g->addWidget(clip, 1, 0, 1, 2);

    auto *files = new QGroupBox(QStringLiteral(" ファイル入出力 "), page);
    auto *flg = grid(files);
    txtFileDir = pathRow(flg, 0, QStringLiteral("デフォルトの出力先"), "txtFileDir", 1, btnFileDir, "btnFileDir");
    flg->addWidget(new QLabel(QStringLiteral("テキストファイルの形式"), files), 1, 0);
    cmbEncoding = new QComboBox(files);
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    // The position of an entry is what Option.Encoding stores, 0 to 4. A new entry belongs at the
    // end, and the upper limit in LoadOption has to grow with it.
    cmbEncoding->addItems({QStringLiteral("SHIFT-JIS"), QStringLiteral("UTF-7"), QStringLiteral("UTF-8"),
                           QStringLiteral("UTF-16 (LE)"), QStringLiteral("UTF-16 (BE)")});
    flg->addWidget(cmbEncoding, 1, 1);
    flg->setColumnStretch(1, 1);
    g->addWidget(files, 2, 0, 1, 2);

    connect(btnExcelDir, &QPushButton::clicked, this,
            [this] { browseFolder(txtExcelDir, QStringLiteral("出力先を選択して下さい。")); });
    connect(btnFileDir, &QPushButton::clicked, this,
            [this] { browseFolder(txtFileDir, QStringLiteral("出力先を選択して下さい。")); });
    // The form fields take a file and the folder fields a directory, so they go through different
    // choosers. Their texts are also stored differently: file names as typed, folders trimmed.
    connect(btnFormMatrix, &QPushButton::clicked, this, [this] { browseFile(txtFormMatrix); });
    connect(btnFormSQL, &QPushButton::clicked, this, [this] { browseFile(txtFormSQL); });
    return page;
}

QWidget *TfrmOption::buildDetailPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral(" その他設定 "), page);
    auto *g = grid(box);
    g->addWidget(new QLabel(QStringLiteral("クロスリファレンス 最大階層"), box), 0, 0);
    txtCrossLevel = numEdit(box, "txtCrossLevel", 3);
    g->addWidget(txtCrossLevel, 0, 1);
    // The edit spans columns 1 and 2 and its button sits in column 3, so the check boxes below
    // span four columns to reach the same width.
    txtTempDir = pathRow(g, 1, QStringLiteral("作業ファイル作成先"), "txtTempDir", 2, btnTempDir, "btnTempDir");
    txtTempDir->setMinimumWidth(360);
    g->addWidget(new QLabel(QStringLiteral("データ生成ツール コミット件数"), box), 2, 0);
    txtDataGenCommit = numEdit(box, "txtDataGenCommit", 7);
    g->addWidget(txtDataGenCommit, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("件ごと"), box), 2, 2);
    chkUseUpperName = checkBox(box, "chkUseUpperName", QStringLiteral("英大文字のオブジェクト名を使用可能にする"));
    chkCodeAssist = checkBox(box, "chkCodeAssist", QStringLiteral("各種エディット時にコード補完を行う"));
    chkUpdateToCommit = checkBox(box, "chkUpdateToCommit", QStringLiteral("編集時に自動的に COMMIT する"));
    g->addWidget(chkUseUpperName, 3, 0, 1, 4);
    g->addWidget(chkCodeAssist, 4, 0, 1, 4);
    g->addWidget(chkUpdateToCommit, 5, 0, 1, 4);
    g->setColumnStretch(2, 1);
    v->addWidget(box);
    v->addStretch(1);
    connect(btnTempDir, &QPushButton::clicked, this,
            [this] { browseFolder(txtTempDir, QStringLiteral("作業ファイル作成先を選択して下さい。")); });
    return page;
}

// ---------------------------------------------------------------------------------------------
// Filling and storing

void TfrmOption::LoadOption()
{
    // On servers without materialized views or aggregates in the tree their buttons go.
    const TfrmObject *cur = frmMain ? frmMain->CurrentForm() : nullptr;
    // The limits are PostgreSQL 9.4 and 9.3 in the server's number form. Without an active
    // connection window both buttons show. A hidden button is still loaded and stored like the
    // others, so its setting survives an OK made while connected to an older server.
    btnAgrg->setVisible(!cur || cur->DBVer >= 90400);
    btnMView->setVisible(!cur || cur->DBVer >= 90300);

    const TkvOption &o = Option;
    pagOption->setCurrentWidget(tabObject);
    KvCheckRadio(grpSort, o.TreeSort);
    // The order at opening is remembered, so that after OK applyToConnectionWindows can tell
    // whether the trees have to be rebuilt.
    FOpenTreeSort = o.TreeSort;
    const std::pair<QToolButton *, bool> types[] = {
        {btnTable, o.ShowTable}, {btnIndex, o.ShowIndex}, {btnView, o.ShowView},     {btnFunc, o.ShowFunc},
        {btnType, o.ShowType},   {btnTrigger, o.ShowTrigger}, {btnSeq, o.ShowSeq},   {btnMView, o.ShowMView},
        {btnConst, o.ShowConst}, {btnRule, o.ShowRule},   {btnAgrg, o.ShowAgrg},     {btnProc, o.ShowProc},
        {btnPack, o.ShowPack},   {btnPackB, o.ShowPackB}, {btnSynonym, o.ShowSynonym}};
    for (const auto &t : types)
        t.first->setChecked(t.second);
    chkData->setChecked(o.TreeData);
    chkRowSelect->setChecked(o.RowSelect);
    chkDelErr->setChecked(o.DelErr);
    chkFind->setChecked(o.Find);
    chkFindAuto->setChecked(o.FindAuto);
    chkProgress->setChecked(o.Progress);
    chkUserFirst->setChecked(o.UserFirst);

    // A value past the three entries leaves the box empty with index -1. StoreOption then skips
    // this setting, so the unknown value is kept.
    cmbOpenMode->setCurrentIndex(int(o.OpenMode) <= 2 ? int(o.OpenMode) : -1);
    chkShowDDL->setChecked(o.ShowDDL);
    chkShowStorageSource->setChecked(o.ShowStorageSource);
    chkShowColumnSource->setChecked(o.ShowColumnSource);
    chkCloseDDL->setChecked(o.CloseDDL);
    chkBeforeSource->setChecked(o.SaveBeforeSrc);
    chkBeforeSrcDialog->setChecked(o.SaveBeforeSrcDialog);
    chkBeforeSrcRenum->setChecked(o.SaveBeforeSrcRenum);
    chkBeforeSrcHead->setChecked(o.SaveBeforeSrcHead);
    txtBeforeSource->setText(o.SaveBeforeSrcDir);
    chkAfterSource->setChecked(o.SaveAfterSrc);
    chkAfterSrcDialog->setChecked(o.SaveAfterSrcDialog);
    chkAfterSrcRenum->setChecked(o.SaveAfterSrcRenum);
    chkAfterSrcHead->setChecked(o.SaveAfterSrcHead);
    txtAfterSource->setText(o.SaveAfterSrcDir);
    chkBackupData->setChecked(o.BackupData);
    chkDefaultAutoQuote->setChecked(o.DefaultAutoQuote);

    selectFont(lstDiagramFontName, o.DiagramFontName);
    txtDiagramFontSize->SetValueInt(o.DiagramFontSize);
    // The sample uses the stored name even when the list has no such entry; Qt then shows its
    // nearest font.
    setSampleFont(txtDiagramFontSample, o.DiagramFontName, o.DiagramFontSize);
    selectFont(lstGridFontName, o.GridFontName);
    txtGridFontSize->SetValueInt(o.GridFontSize);
    setSampleFont(txtGridFontSample, o.GridFontName, o.GridFontSize);
    txtSQLBuf->SetValueInt(o.SQLBuf);
    chkUsePartial->setChecked(o.UsePartial);

    selectFont(lstDataFontName, o.DataFontName);
    txtDataFontSize->SetValueInt(o.DataFontSize);
    setSampleFont(txtDataFontSample, o.DataFontName, o.DataFontSize);
    KvCheckRadio(grpDataShowMode, o.DataShowMode);
    txtDataColWidthH->SetValueInt(o.DataColWidthH);
    txtDataColWidthV->SetValueInt(o.DataColWidthV);
    chkShowWhereGrid->setChecked(o.ShowWhereGrid);
    chkWhereAutoQuote->setChecked(o.WhereAutoQuote);
    chkUpdateMode->setChecked(o.UpdateMode);
    cmbDateFormat->setEditText(o.DateFormat);
    cmbTimeFormat->setEditText(o.TimeFormat);
    txtDefTopRecord->SetValueInt(o.DefTopRecord);
    chkAddStripe->setChecked(o.AddStripe);

    txtExcelDir->setText(o.ExcelDir);
    KvCheckRadio(grpExcel, o.ExcelMode);
    chkExcelDialog->setChecked(o.ExcelDialog);
    txtFormMatrix->setText(o.ExcelFormMatrix);
    txtMatrixRow->SetValueInt(o.ExcelMatrixRow);
    txtMatrixCol->SetValueInt(o.ExcelMatrixCol);
    txtFormSQL->setText(o.ExcelForm);
    // The row is stored counted from 0 and shown counted from 1: a stored 0 appears as 1.
    // StoreOption takes the 1 off again.
    txtSQLTop->SetValueInt(o.ExcelTop + 1);
    // A column outside the list gives an empty box, and StoreOption keeps the stored value in that
    // case.
    cmbSQLLeft->setCurrentIndex(o.ExcelLeft >= 0 && o.ExcelLeft < cmbSQLLeft->count() ? o.ExcelLeft : -1);
    chkExcelRefresh->setChecked(o.ExcelRefresh);
    KvCheckRadio(grpExcelTitle, int(o.ExcelTitle));
    KvCheckRadio(grpPasteColumn, o.PasteColumn);
    chkPasteDialog->setChecked(o.PasteDialog);
    KvCheckRadio(grpPasteTitle, int(o.PasteTitle));
    txtFileDir->setText(o.FileDir);
    // Unlike the boxes above, a value out of range selects the first entry, so pressing OK
    // replaces it with 0.
    cmbEncoding->setCurrentIndex(o.Encoding >= 0 && o.Encoding <= 4 ? o.Encoding : 0);

    txtCrossLevel->SetValueInt(o.CrossLevel);
    txtTempDir->setText(o.TempDir);
    txtDataGenCommit->SetValueInt(o.DataGenCommit);
    chkUseUpperName->setChecked(o.UseLowerName);
    chkCodeAssist->setChecked(o.CodeAssist);
    chkUpdateToCommit->setChecked(o.UpdateToCommit);

    // The dependent controls start as their check boxes say.
    chkFindClick();
    // The direct calls are needed because toggled is emitted only on a change. A main box that was
    // clear and is loaded clear sends nothing, and its dependents would stay enabled as they were
    // created.
    chkBeforeSourceClick();
    chkAfterSourceClick();

    loadShortCuts();

    const TFormatOption &f = FormatOption;
    {
        // Without the blocker the change of the text would format the sample here, before the
        // groups below are set and before FSampleSQL has its text.
        const QSignalBlocker b(txtIndent);
        txtIndent->SetValueInt(f.Indent);
    }
    KvCheckRadio(grpItemReturn, f.ItemReturn);
    KvCheckRadio(grpReservePos, f.ReservePos);
    KvCheckRadio(grpCommaPos, f.CommaPos);
    KvCheckRadio(grpAndPos, f.AndPos);
    KvCheckRadio(grpReserveTran, f.ReserveTrans);
    KvCheckRadio(grpItemTran, f.ItemTrans);
    // The sample text has to be set before FormatChange, which formats whatever FSampleSQL holds.
    FSampleSQL = SampleSQL();
    FormatChange();
    // Records the indent just formatted, so that txtIndentChange acts only on a different value.
    PreIndent = txtIndent->ValueInt();
}

// Collects the format page into a value of its own, without touching the global setting.
// FormatChange uses it for the preview and StoreOption for the final store, so the sample shows
// what OK would save. A group without a checked button falls back to the stored value.
TFormatOption TfrmOption::FormatFromControls() const
{
    TFormatOption f;
    f.Indent = txtIndent->ValueInt();
    f.ItemReturn = checkedId(grpItemReturn, FormatOption.ItemReturn);
    f.ReservePos = checkedId(grpReservePos, FormatOption.ReservePos);
    f.CommaPos = checkedId(grpCommaPos, FormatOption.CommaPos);
    f.AndPos = checkedId(grpAndPos, FormatOption.AndPos);
    f.ReserveTrans = checkedId(grpReserveTran, FormatOption.ReserveTrans);
    f.ItemTrans = checkedId(grpItemTran, FormatOption.ItemTrans);
    return f;
}

void TfrmOption::FormatChange()
{
    // The sample is formatted with the page's values; the settings change only through OK.
    const TFormatOption f = FormatFromControls();
    QString result;
    FormatSQL(FSampleSQL, result, f);
    txtFormat->setPlainText(result);
    // With ItemReturn 0 each item gets a line of its own, and only then does it matter whether a
    // comma or an AND stands at the start or the end of a line. The two groups are disabled
    // otherwise but keep their choice, which is still stored.
    const bool perLine = f.ItemReturn == 0;
    rdoCommaPos->setEnabled(perLine);
    rdoAndPos->setEnabled(perLine);
}

void TfrmOption::txtIndentChange()
{
    const QString text = txtIndent->text();
    if (text.contains(QLatin1Char('.'))) {
        // The indent is a whole number: a period typed is taken out again at once.
        txtIndent->setText(QString(text).remove(QLatin1Char('.')));
        // Setting the text has already run this slot again with the clean text, so there is
        // nothing left to do. After "2" a typed period gives "2.", the inner call sees "2", finds
        // the indent unchanged and formats nothing.
        return;
    }
    const int indent = txtIndent->ValueInt();
    // The text can change without the number changing, as from "2" to "02". Comparing the values
    // saves formatting the sample again for that.
    if (indent != PreIndent) {
        PreIndent = indent;
        FormatChange();
    }
}

void TfrmOption::chkFindClick()
{
    // Disabling leaves the check as it is, and StoreOption saves it either way, so the choice
    // returns when the search is switched on again.
    chkFindAuto->setEnabled(chkFind->isChecked());
}

// The sub-options, the label, the folder and its button of a source group follow its main box.
static void enableGroup(const QCheckBox *Main, std::initializer_list<QWidget *> Dependent)
{
    // Only the enabled state changes. The checks and the folder stay in the controls and are
    // stored even while the main box is clear.
    for (QWidget *w : Dependent)
        w->setEnabled(Main->isChecked());
}

void TfrmOption::chkBeforeSourceClick()
{
    enableGroup(chkBeforeSource, {chkBeforeSrcDialog, chkBeforeSrcRenum, chkBeforeSrcHead, lblBeforeSource,
                                  txtBeforeSource, btnBeforeSource});
}

void TfrmOption::chkAfterSourceClick()
{
    enableGroup(chkAfterSource, {chkAfterSrcDialog, chkAfterSrcRenum, chkAfterSrcHead, lblAfterSource, txtAfterSource,
                                 btnAfterSource});
}

// Shows why an entry is refused and leads the user to it. The page comes to the front first,
// because a control on a hidden page cannot take the focus; the focus is set after the message,
// when its box is gone. The result is false in every case, so CheckOption can return the call
// directly.
bool TfrmOption::refuse(QWidget *Page, const QString &Message, QWidget *Edit)
{
    pagOption->setCurrentWidget(Page);
    ShowMsg(Message, MB_ICONWARNING);
    Edit->setFocus();
    return false;
}

// Stops at the first entry out of range, so one press of OK gives at most one message. It only
// reads the controls: after a refusal no setting has been changed and the user can correct the
// entry.
bool TfrmOption::CheckOption()
{
    auto outside = [](const TkvNumEdit *e, int Low, int High) {
        const int v = e->ValueInt();
        return v < Low || v > High;
    };
    // Sizes below 1 are refused because QFont takes only point sizes above 0.
    if (txtDataFontSize->ValueInt() < 1)
        return refuse(tabData, QStringLiteral("サイズ(pt)は1以上の整数で入力して下さい。"), txtDataFontSize);
    if (txtDiagramFontSize->ValueInt() < 1)
        return refuse(tabSQL, QStringLiteral("ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"), txtDiagramFontSize);
    if (txtGridFontSize->ValueInt() < 1)
        return refuse(tabSQL, QStringLiteral("グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"), txtGridFontSize);
    if (txtDefTopRecord->ValueInt() < 1)
        return refuse(tabData, QStringLiteral("件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"),
                      txtDefTopRecord);
    // The user counts rows from 1, so 1 to 65535 becomes 0 to 65534 in ExcelTop. A 0 let through
    // here would be stored as -1.
    if (outside(txtSQLTop, 1, 65535))
        return refuse(tabOutput, QStringLiteral("開始行は1から65535までの整数で入力して下さい。"), txtSQLTop);
    if (outside(txtMatrixRow, 1, 65535))
        return refuse(tabOutput, QStringLiteral("頁行数は1から65535までの整数で入力して下さい。"), txtMatrixRow);
    if (outside(txtMatrixCol, 1, 255))
        return refuse(tabOutput, QStringLiteral("桁数は1から255までの整数で入力して下さい。"), txtMatrixCol);
    return true;
}

// When a check fails the dialog stays open. Storing comes before accept, so the settings are
// already in force when ShowWindow returns to its caller.
void TfrmOption::btnOkClick()
{
    if (!CheckOption())
        return;
    StoreOption();
    accept();
}

// Writes the controls back to the settings, page by page, as the counterpart of LoadOption: a
// setting added to one needs its line in the other. It relies on CheckOption having passed. The
// shortcuts and the open windows come last, since the windows read the new values from Option.
void TfrmOption::StoreOption()
{
    TkvOption &o = Option;
    // The old value is the fallback, so an order without a checked button is left alone.
    o.TreeSort = checkedId(grpSort, o.TreeSort);
    o.ShowTable = btnTable->isChecked();
    o.ShowIndex = btnIndex->isChecked();
    o.ShowView = btnView->isChecked();
    o.ShowFunc = btnFunc->isChecked();
    o.ShowType = btnType->isChecked();
    o.ShowTrigger = btnTrigger->isChecked();
    o.ShowSeq = btnSeq->isChecked();
    o.ShowMView = btnMView->isChecked();
    o.ShowConst = btnConst->isChecked();
    o.ShowRule = btnRule->isChecked();
    o.ShowAgrg = btnAgrg->isChecked();
    o.ShowProc = btnProc->isChecked();
    o.ShowPack = btnPack->isChecked();
    o.ShowPackB = btnPackB->isChecked();
    o.ShowSynonym = btnSynonym->isChecked();
    o.TreeData = chkData->isChecked();
    o.RowSelect = chkRowSelect->isChecked();
    o.DelErr = chkDelErr->isChecked();
    o.Find = chkFind->isChecked();
    o.FindAuto = chkFindAuto->isChecked();
    o.Progress = chkProgress->isChecked();
    o.UserFirst = chkUserFirst->isChecked();

    // The index is -1 when the loaded value had no entry; casting that would store a mode that
    // does not exist.
    if (cmbOpenMode->currentIndex() >= 0)
        o.OpenMode = TOpenMode(cmbOpenMode->currentIndex());
    o.ShowDDL = chkShowDDL->isChecked();
    o.ShowStorageSource = chkShowStorageSource->isChecked();
    o.ShowColumnSource = chkShowColumnSource->isChecked();
    o.CloseDDL = chkCloseDDL->isChecked();
    o.SaveBeforeSrc = chkBeforeSource->isChecked();
    o.SaveBeforeSrcDialog = chkBeforeSrcDialog->isChecked();
    o.SaveBeforeSrcRenum = chkBeforeSrcRenum->isChecked();
    o.SaveBeforeSrcHead = chkBeforeSrcHead->isChecked();
    o.SaveBeforeSrcDir = folderText(txtBeforeSource);
    o.SaveAfterSrc = chkAfterSource->isChecked();
    o.SaveAfterSrcDialog = chkAfterSrcDialog->isChecked();
    o.SaveAfterSrcRenum = chkAfterSrcRenum->isChecked();
    o.SaveAfterSrcHead = chkAfterSrcHead->isChecked();
    o.SaveAfterSrcDir = folderText(txtAfterSource);
    o.BackupData = chkBackupData->isChecked();
    o.DefaultAutoQuote = chkDefaultAutoQuote->isChecked();

    // The name is changed only when a family is selected, while the size next to it is stored in
    // each case.
    storeFont(lstDiagramFontName, o.DiagramFontName);
    o.DiagramFontSize = txtDiagramFontSize->ValueInt();
    storeFont(lstGridFontName, o.GridFontName);
    o.GridFontSize = txtGridFontSize->ValueInt();
    o.SQLBuf = txtSQLBuf->ValueInt();
    o.UsePartial = chkUsePartial->isChecked();

    storeFont(lstDataFontName, o.DataFontName);
    o.DataFontSize = txtDataFontSize->ValueInt();
    o.DataShowMode = checkedId(grpDataShowMode, o.DataShowMode);
    o.DataColWidthH = txtDataColWidthH->ValueInt();
    o.DataColWidthV = txtDataColWidthV->ValueInt();
    o.ShowWhereGrid = chkShowWhereGrid->isChecked();
    o.WhereAutoQuote = chkWhereAutoQuote->isChecked();
    o.UpdateMode = chkUpdateMode->isChecked();
    o.DateFormat = cmbDateFormat->currentText();
    o.TimeFormat = cmbTimeFormat->currentText();
    // Derived from the time format, so it has to follow the line that stores the new format;
    // before it, the old format would be converted.
    o.TimeOracle = KvTimeOracle(o.TimeFormat);
    o.DefTopRecord = txtDefTopRecord->ValueInt();
    o.AddStripe = chkAddStripe->isChecked();

    o.ExcelDir = folderText(txtExcelDir);
    o.ExcelMode = checkedId(grpExcel, o.ExcelMode);
    o.ExcelDialog = chkExcelDialog->isChecked();
    o.ExcelFormMatrix = txtFormMatrix->text();
    o.ExcelMatrixRow = txtMatrixRow->ValueInt();
    o.ExcelMatrixCol = txtMatrixCol->ValueInt();
    o.ExcelForm = txtFormSQL->text();
    // Back from the row counted from 1 to the stored one counted from 0: 5 in the edit becomes 4.
    o.ExcelTop = txtSQLTop->ValueInt() - 1;
    if (cmbSQLLeft->currentIndex() >= 0)
        o.ExcelLeft = cmbSQLLeft->currentIndex();
    o.ExcelRefresh = chkExcelRefresh->isChecked();
    o.ExcelTitle = TTitleMode(checkedId(grpExcelTitle, int(o.ExcelTitle)));
    o.PasteColumn = checkedId(grpPasteColumn, o.PasteColumn);
    o.PasteDialog = chkPasteDialog->isChecked();
    o.PasteTitle = TTitleMode(checkedId(grpPasteTitle, int(o.PasteTitle)));
    o.FileDir = folderText(txtFileDir);
    // No guard against -1 as above: LoadOption always selects one of the five entries, and the box
    // cannot be edited.
    o.Encoding = cmbEncoding->currentIndex();

    o.CrossLevel = txtCrossLevel->ValueInt();
    o.TempDir = folderText(txtTempDir);
    o.DataGenCommit = txtDataGenCommit->ValueInt();
    o.UseLowerName = chkUseUpperName->isChecked();
    o.CodeAssist = chkCodeAssist->isChecked();
    o.UpdateToCommit = chkUpdateToCommit->isChecked();

    // The edits show what was stored.
    for (TkvStrEdit *e : {txtBeforeSource, txtAfterSource, txtExcelDir, txtFileDir, txtTempDir})
        e->setText(folderText(e));

    // The present format settings serve as fallback while the new value is put together, and are
    // replaced only when it is complete.
    FormatOption = FormatFromControls();
    // The shortcuts are taken over before the windows are updated.
    storeShortCuts();
    applyToConnectionWindows();
}

void TfrmOption::applyToConnectionWindows()
{
    // Without a main window there are no connection windows to update; the settings are stored all
    // the same.
    if (!frmMain)
        return;
    for (QWidget *w : frmMain->ChildWindows()) {
        // The main window may have children of other kinds, and the cast gives null for those.
        auto *f = qobject_cast<TfrmObject *>(w);
        if (!f)
            continue;
        // Compared with the order at opening, so an OK that leaves the order alone does not
        // rebuild the trees. The other list options are applied to each connection window in
        // either case.
        if (Option.TreeSort != FOpenTreeSort) {
            const int sort = Option.TreeSort;
            (sort == 1 ? f->btnTree2 : f->btnTree1)->setChecked(true);
            // Checking the button from code is not a click, so the click handler is called
            // explicitly to rebuild the tree in the new order.
            f->RunListCommand([f] { f->btnTreeClick(); });
        }
        f->ApplyListOptions();
    }
}

// ---------------------------------------------------------------------------------------------
// Browse buttons

void TfrmOption::browseFolder(TkvStrEdit *Edit, const QString &Caption)
{
    // The first pair of brackets fetches the replaceable chooser, the second calls it with the
    // present path as the starting point. An empty answer means the user cancelled, and the edit
    // keeps its text.
    const QString chosen = ChooseFolder()(Caption, Edit->text());
    if (!chosen.isEmpty())
        Edit->setText(chosen);
}

void TfrmOption::browseFile(TkvStrEdit *Edit)
{
    // One separator at the end is cut off for the dialog: "/data/forms/" starts at "/data/forms".
    // Only the local copy changes, so after a cancel the edit still shows the path as typed.
    QString start = Edit->text();
    if (start.endsWith(QLatin1Char('/')))
        start.chop(1);
    const QString chosen = ChooseFile()(start);
    if (!chosen.isEmpty())
        Edit->setText(chosen);
}

// ---------------------------------------------------------------------------------------------
// Key page

void TfrmOption::loadShortCuts()
{
    // Repainting is held back while the tree is emptied and filled, and must be switched on again
    // at the end.
    lstShortCut->setUpdatesEnabled(false);
    lstShortCut->clear();
    for (const TkvShortcutGroup &g : KvShortcutGroups()) {
        auto *group = new QTreeWidgetItem(lstShortCut, {g.Caption});
        for (const QString &name : g.Actions) {
            QString caption;
            QKeySequence key;
            // The action of the main window comes first, since it has the shortcut in force now.
            // Without a main window or such an action the stored shortcut is shown, and without
            // either the key stays empty.
            if (QAction *a = frmMain ? frmMain->Action(name) : nullptr) {
                caption = a->text();
                key = a->shortcut();
            } else if (const TkvShortcut *s = FindShortcut(KvShortcutSettingName(name))) {
                key = s->Key;
            }
            // An action with an empty text, or none at all, would leave a row without a name, so
            // the caption then comes from the shortcut table.
            if (caption.isEmpty())
                caption = KvShortcutCaption(name);
            // The portable form does not depend on the language or platform. It has to stay the
            // same here and in storeShortCuts, which reads the text back into a key sequence.
            auto *item = new QTreeWidgetItem(group, {caption, key.toString(QKeySequence::PortableText)});
            // The name marks the row as a command. Group rows have none, and by that
            // lstShortCutKey and eventFilter tell that they take no key.
            item->setData(0, Qt::UserRole, name);
        }
    }
    lstShortCut->expandAll();
    lstShortCut->scrollToTop();
    lstShortCut->setUpdatesEnabled(true);
}

// Searches the two levels of the tree for the row with that action name in its user role, and
// gives null when there is none. The row belongs to the tree and is gone after the next
// loadShortCuts.
QTreeWidgetItem *TfrmOption::ShortCutItem(const QString &ActionName) const
{
    for (int g = 0; g < lstShortCut->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = lstShortCut->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, Qt::UserRole).toString() == ActionName)
                return group->child(i);
    }
    return nullptr;
}

// Applies one key to the selected command. True means the key was used up, whether it was
// assigned, cleared the shortcut or was refused as a duplicate; false leaves it to the normal
// handling. Only the text of the row changes, so leaving without OK drops it.
bool TfrmOption::lstShortCutKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    QTreeWidgetItem *node = lstShortCut->currentItem();
    if (!node || node->data(0, Qt::UserRole).toString().isEmpty())
        return false;
    const TkvKeyCapture c = KvCaptureKey(Key, Modifiers);
    if (c.Action == TkvKeyAction::Ignore)
        return false;
    if (c.Action == TkvKeyAction::Clear) {
        node->setText(1, QString());
        return true;
    }
    // A key may belong to one command only, so the rows of every group are searched. The selected
    // row is left out, so pressing the key it already has is accepted and not reported as a
    // duplicate of itself.
    for (int g = 0; g < lstShortCut->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = lstShortCut->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i) != node && group->child(i)->text(1) == c.Text) {
                ShowMsgFmt(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("ショートカット")}, MB_ICONWARNING);
                // A refused key counts as handled, too. With false the tree would get it after the
                // message and might act on it.
                return true;
            }
    }
    node->setText(1, c.Text);
    return true;
}

// A key reaches the tree in two steps. Qt first sends ShortcutOverride; accepting it makes Qt
// deliver the key as a normal press instead of triggering a shortcut. The KeyPress that follows
// does the assignment. Both steps read the key through the same helpers, so they agree on which
// keys are captured.
bool TfrmOption::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstShortCut && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const QTreeWidgetItem *node = lstShortCut->currentItem();
        const bool command = node && !node->data(0, Qt::UserRole).toString().isEmpty();
        const QKeyCombination key = shortcutKeyOf(k);
        const TkvKeyCapture c = KvCaptureKey(key.key(), key.keyboardModifiers());
        // Keys that are not for capture, and all keys while a group row or nothing is selected, go
        // on to the dialog's normal handling, so the tree still gets them.
        if (!command || c.Action == TkvKeyAction::Ignore)
            return QDialog::eventFilter(Watched, Event);
        if (Event->type() == QEvent::ShortcutOverride) {
            // The key is the page's, not a shortcut of the dialog or the program (F1 included).
            Event->accept();
            return true;
        }
        // The flag starts as false and is set only when the call returns, so a call that does not
        // finish leaves the event to the base class.
        bool handled = false;
        KvGuard([&] { handled = lstShortCutKey(key.key(), key.keyboardModifiers()); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmOption::storeShortCuts()
{
    // The actions' present shortcuts first, so that nothing changed elsewhere is lost; then the
    // page's texts, and the commands of the main window and of every connection window follow.
    if (frmMain)
        frmMain->CollectShortcuts();
    for (int g = 0; g < lstShortCut->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = lstShortCut->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            const QString name = group->child(i)->data(0, Qt::UserRole).toString();
            // An action without a stored shortcut entry is skipped. An empty text gives an empty
            // key sequence, which is how a shortcut cleared on the page is removed from the
            // setting.
            if (TkvShortcut *s = FindShortcut(KvShortcutSettingName(name)))
                s->Key = QKeySequence::fromString(group->child(i)->text(1), QKeySequence::PortableText);
        }
    }
    // Has to come after the loop, when the settings hold the page's keys.
    if (frmMain)
        frmMain->ApplyShortcuts();
}

// ---------------------------------------------------------------------------------------------

bool TfrmOption::ShowWindow()
{
    // The dialog is a local object built anew for each call, so its controls start from the
    // present settings every time. LoadOption must run before KvRunDialog, which also gets the
    // hook and whose result is returned.
    TfrmOption dlg(frmMain);
    dlg.LoadOption();
    return KvRunDialog(dlg, ExecHook());
}

void TfrmOption::Register()
{
    // Ties the window to its command. The connection window and the arguments are not used,
    // because the options belong to the whole program, and the result of ShowWindow is dropped
    // since StoreOption has already applied the changes.
    KvRegisterWindowCommand(QStringLiteral("actToolOption"),
                            [](TfrmObject *, const TkvWindowArgs &) { TfrmOption::ShowWindow(); });
}
