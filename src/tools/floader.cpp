// The load window: its two pages, the checks before a run and the run through the execution
// window (the statements themselves come from floader_ddl).
#include "floader.h"

#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvdb_savepoint.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("ロード");
// LoadWindowSettings and SaveWindowSettings share this key, so changing it drops the window sizes
// users have stored.
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\LOADER");
const QString MsgSaveDir = QStringLiteral("保存先ディレクトリ名を入力して下さい。");
const QString MsgObject = QStringLiteral("オブジェクトを選択して下さい。");
const QString MsgSchema = QStringLiteral("スキーマを選択して下さい。");
const QString MsgTable = QStringLiteral("テーブルを選択して下さい。");
const QString MsgColumn = QStringLiteral("カラムを選択して下さい。");
const QString MsgQuery = QStringLiteral("クエリを入力して下さい。");
const QString MsgDelimiter = QStringLiteral("列の区切り文字は1バイト文字を入力して下さい。");
const QString MsgQuote = QStringLiteral("引用符用文字は1バイト文字を入力して下さい。");
const QString MsgEscape = QStringLiteral("引用符の前の文字は1バイト文字を入力して下さい。");
const QString MsgDataFile = QStringLiteral("データファイルを選択して下さい。");
const QString AskUnload = QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？");
const QString AskLoad = QStringLiteral("ファイルの内容をデータベースに読み込みます。よろしいですか？");
const QString CaptionTableMode = QStringLiteral("テーブル指定");
const QString CaptionColumnMode = QStringLiteral("カラム指定");

// The first entry is empty and means that no encoding has been chosen. Settings store the text
// rather than the position, so names can be inserted without shifting saved choices, but renaming
// one makes readSettings fall back to the empty entry.
const QStringList kEncodings = [] {
    QStringList e{QString(), QStringLiteral("big5"), QStringLiteral("euc_cn"), QStringLiteral("euc_jp"),
                  QStringLiteral("euc_jis_2004"), QStringLiteral("euc_kr"), QStringLiteral("euc_tw"),
                  QStringLiteral("gb18030"), QStringLiteral("gbk"), QStringLiteral("iso_8859_5"),
                  QStringLiteral("iso_8859_6"), QStringLiteral("iso_8859_7"), QStringLiteral("iso_8859_8"),
                  QStringLiteral("johab"), QStringLiteral("koi8r"), QStringLiteral("koi8u")};
    for (int i = 1; i <= 10; ++i)
        e << QStringLiteral("latin%1").arg(i);
    e << QStringLiteral("mule_internal") << QStringLiteral("sjis") << QStringLiteral("shift_jis_2004")
      << QStringLiteral("sql_ascii") << QStringLiteral("uhc") << QStringLiteral("utf8") << QStringLiteral("win866")
      << QStringLiteral("win874");
    for (int i = 1250; i <= 1258; ++i)
        e << QStringLiteral("win%1").arg(i);
    return e;
}();

// Null when there is no main window or it is of another class; ShowWindow copes with both.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// Builds the buttons inside Box with ids that follow the order of Items, and checks the first. The
// ids are what the mode and format tests compare and what is saved, so the order of the texts
// matters. Items must not be empty, since button 0 is used without a test. Callers connect their
// handlers later, so this first check runs none of them.
QButtonGroup *radioGroup(QGroupBox *Box, const QStringList &Items, const char *Name, bool Vertical = true)
{
    auto *group = new QButtonGroup(Box);
    group->setObjectName(QLatin1String(Name));
    QBoxLayout *layout = Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(Box)) : new QHBoxLayout(Box);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], Box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return group;
}

// A saved index without a button, say 7 in a group of three, selects the first one. The toggled
// signal, and with it the mode handler, comes only if the checked button really changes.
void setIndex(QButtonGroup *Group, int Index)
{
    QAbstractButton *b = Group->button(Index);
    (b ? b : Group->button(0))->setChecked(true);
}

TkvStrEdit *charEdit(QWidget *Parent, const char *Name)
{
    auto *e = new TkvStrEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    // The limit counts characters, not bytes: one Japanese letter fits in here, which is why
    // checkChars tests the text again before a run.
    e->setMaxLength(1);
    e->setFixedWidth(40);
    return e;
}

QLabel *caption(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text, Parent);
}

// Moves every selected (All: every) item of From to the end of To, texts and all.
void moveRows(TkvListView *From, TkvListView *To, bool All)
{
    // The rows are collected first and removed at the end, since removing them during the scan
    // would shift the positions still to be visited. To receives new items with copied texts, so
    // pointers to the old items are invalid afterwards.
    QList<QTreeWidgetItem *> moved;
    for (int i = 0; i < From->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = From->topLevelItem(i);
        if (All || item->isSelected())
            moved << item;
    }
    for (QTreeWidgetItem *item : moved) {
        QStringList texts;
        for (int c = 0; c < item->columnCount(); ++c)
            texts << item->text(c);
        To->addTopLevelItem(new TkvListItem(texts));
    }
    for (qsizetype i = moved.size() - 1; i >= 0; --i)
        delete From->takeTopLevelItem(From->indexOfTopLevelItem(moved[i]));
}

// Enter (right list) or Delete (left list) runs Action.
class ListKeys : public QObject {
public:
    ListKeys(QObject *Parent, int Key, std::function<void()> Action) : QObject(Parent), FKey(Key), FAction(std::move(Action)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            // The Enter key of the number pad has a key code of its own and is accepted wherever
            // Return is. Returning true ends the event here, so the list doesn't act on the same
            // key as well.
            if (key == FKey || (FKey == Qt::Key_Return && key == Qt::Key_Enter)) {
                KvGuard(FAction);
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    int FKey;
    std::function<void()> FAction;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Building the window

TfrmLoader::TfrmLoader(TfrmObject *AOwner) : TkvForm(AOwner)
{
    setObjectName(QStringLiteral("frmLoader"));
    setWindowTitle(kCaption);
    resize(743, 600);

    actExec = new QAction(KvIcon(28), QStringLiteral("実行(&E)"), this);
    actExec->setObjectName(QStringLiteral("btnExec"));
    actExit = new QAction(KvIcon(42), QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("btnExit"));
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    tolCmd->addWidget(caption(QStringLiteral("　データベース"), tolCmd));
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(18);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolCmd->addWidget(cmbDBName);

    pagMain = new QTabWidget(this);
    pagMain->setObjectName(QStringLiteral("pagMain"));

    // Page "DB→ファイル".
    tabUnload = new QWidget;
    tabUnload->setObjectName(QStringLiteral("tabUnload"));
    {
        auto *page = new QVBoxLayout(tabUnload);
        auto *dirRow = new QHBoxLayout;
        dirRow->addWidget(caption(QStringLiteral(" 保存先"), tabUnload));
        txtSaveDir = new TkvStrEdit(tabUnload);
        txtSaveDir->setObjectName(QStringLiteral("txtSaveDir"));
        dirRow->addWidget(txtSaveDir, 1);
        btnExpFile = new QToolButton(tabUnload);
        btnExpFile->setObjectName(QStringLiteral("btnExpFile"));
        btnExpFile->setText(QStringLiteral("..."));
        dirRow->addWidget(btnExpFile);
        page->addLayout(dirRow);

        auto *top = new QHBoxLayout;
        grpOutput = new QGroupBox(QStringLiteral("出力形式"), tabUnload);
        // The ids are 0 for tables, 1 for columns and 2 for a query; rdoOutputClick, btnExecClick
        // and RunUnload all branch on them.
        rdoOutput = radioGroup(grpOutput, {CaptionTableMode, CaptionColumnMode, QStringLiteral("クエリ作成")}, "rdoOutput");
        top->addWidget(grpOutput);
        grpColumnTo = new QGroupBox(CaptionColumnMode, tabUnload);
        grpColumnTo->setObjectName(QStringLiteral("grpColumnTo"));
        {
            auto *form = new QFormLayout(grpColumnTo);
            cmbSchemaTo = new TkvComboBox(grpColumnTo);
            cmbSchemaTo->setObjectName(QStringLiteral("cmbSchemaTo"));
            cmbTableTo = new TkvComboBox(grpColumnTo);
            cmbTableTo->setObjectName(QStringLiteral("cmbTableTo"));
            form->addRow(QStringLiteral("スキーマ"), cmbSchemaTo);
            form->addRow(QStringLiteral("テーブル"), cmbTableTo);
        }
        top->addWidget(grpColumnTo);
        // Besides building the panel this call sets the To members, among them rdoFormatTo and
        // grpCSVTo. It has to come before the connections further down, which use those pointers.
        top->addWidget(buildOptionPanel(false), 1);
        page->addLayout(top);

        pagOutput = new QStackedWidget(tabUnload);
        pagOutput->setObjectName(QStringLiteral("pagOutput"));
        // The list pair becomes page 0 and the query memo, added next, page 1. rdoOutputClick
        // switches between them by these numbers.
        pagOutput->addWidget(buildListPair(false));
        txtQuery = new TkvMemo;
        txtQuery->setObjectName(QStringLiteral("txtQuery"));
        pagOutput->addWidget(txtQuery);
        page->addWidget(pagOutput, 1);
    }
    pagMain->addTab(tabUnload, QStringLiteral("DB→ファイル"));

    // Page "ファイル→DB".
    tabLoad = new QWidget;
    tabLoad->setObjectName(QStringLiteral("tabLoad"));
    {
        auto *page = new QVBoxLayout(tabLoad);
        auto *fileRow = new QHBoxLayout;
        fileRow->addWidget(caption(QStringLiteral("データファイル"), tabLoad));
        txtDataFile = new TkvStrEdit(tabLoad);
        txtDataFile->setObjectName(QStringLiteral("txtDataFile"));
        fileRow->addWidget(txtDataFile, 1);
        btnDataFile = new QToolButton(tabLoad);
        btnDataFile->setObjectName(QStringLiteral("btnDataFile"));
        btnDataFile->setText(QStringLiteral("..."));
        fileRow->addWidget(btnDataFile);
        page->addLayout(fileRow);

        auto *top = new QHBoxLayout;
        auto *grpInput = new QGroupBox(QStringLiteral("入力形式"), tabLoad);
        rdoInput = radioGroup(grpInput, {CaptionTableMode, CaptionColumnMode}, "rdoInput");
        top->addWidget(grpInput);
        grpColumnFrom = new QGroupBox(CaptionTableMode, tabLoad);
        grpColumnFrom->setObjectName(QStringLiteral("grpColumnFrom"));
        {
            auto *form = new QFormLayout(grpColumnFrom);
            cmbSchemaFrom = new TkvComboBox(grpColumnFrom);
            cmbSchemaFrom->setObjectName(QStringLiteral("cmbSchemaFrom"));
            cmbTableFrom = new TkvComboBox(grpColumnFrom);
            cmbTableFrom->setObjectName(QStringLiteral("cmbTableFrom"));
            form->addRow(QStringLiteral("スキーマ"), cmbSchemaFrom);
            form->addRow(QStringLiteral("テーブル"), cmbTableFrom);
        }
        top->addWidget(grpColumnFrom);
        top->addWidget(buildOptionPanel(true), 1);
        page->addLayout(top);
        pagInput = buildListPair(true);
        page->addWidget(pagInput, 1);
        page->addStretch(0);
    }
    pagMain->addTab(tabLoad, QStringLiteral("ファイル→DB"));

    // Names may be typed as well as picked, and NoInsert keeps typed ones from being added to the
    // drop-down list.
    for (TkvComboBox *c : {cmbSchemaTo, cmbTableTo, cmbSchemaFrom, cmbTableFrom}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->SetCharCase(ecLowerCase);
        c->setMinimumContentsLength(14);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(pagMain, 1);

    qrySQL = new TkvQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));

    connect(actExec, &QAction::triggered, this, [this] { KvGuard([this] { btnExecClick(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(btnExpFile, &QToolButton::clicked, this, [this] {
        KvGuard([this] {
            const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("出力先を選択して下さい。"), txtSaveDir->text());
            if (!dir.isEmpty())
                txtSaveDir->setText(dir);
        });
    });
    connect(btnDataFile, &QToolButton::clicked, this, [this] {
        KvGuard([this] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), txtDataFile->text(),
                                                              QStringLiteral("データファイル(*.DAT *.dat);;すべてのファイル(*)"));
            if (!file.isEmpty())
                txtDataFile->setText(file);
        });
    });
    // A mode that changes (by a click or by the program) runs its handler; a click on the mode
    // already chosen changes nothing.
    connect(rdoOutput, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked)
            KvGuard([this] { rdoOutputClick(); });
    });
    connect(rdoInput, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked)
            KvGuard([this] { rdoInputClick(); });
    });
    // idToggled comes twice per change, once for the button switched off and once for the one
    // switched on. The box is set from the group's checked id both times, so no test of the flag
    // is needed here, unlike in the mode handlers, which would do their work twice.
    connect(rdoFormatTo, &QButtonGroup::idToggled, this, [this] { grpCSVTo->setVisible(rdoFormatTo->checkedId() == cfCsv); });
    connect(rdoFormatFrom, &QButtonGroup::idToggled, this,
            [this] { grpCSVFrom->setVisible(rdoFormatFrom->checkedId() == cfCsv); });
    // The combos are filled when they drop down, not in advance, so each opening shows the names
    // the connection has at that moment.
    cmbSchemaTo->OnDropDown = [this] { KvGuard([this] { fillSchemas(cmbSchemaTo); }); };
    cmbSchemaFrom->OnDropDown = [this] { KvGuard([this] { fillSchemas(cmbSchemaFrom); }); };
    cmbTableTo->OnDropDown = [this] { KvGuard([this] { fillTables(cmbSchemaTo, cmbTableTo); }); };
    cmbTableFrom->OnDropDown = [this] { KvGuard([this] { fillTables(cmbSchemaFrom, cmbTableFrom); }); };
    // A table and its columns belong to one schema, so any change of the schema text drops them
    // all. Emptying the table name fires its own handler too, which ignores an empty text.
    connect(cmbSchemaTo, &QComboBox::currentTextChanged, this, [this] {
        cmbTableTo->setEditText(QString());
        lstSelectTo->clear();
        lstAllTo->clear();
    });
    connect(cmbSchemaFrom, &QComboBox::currentTextChanged, this, [this] {
        cmbTableFrom->setEditText(QString());
        lstSelectFrom->clear();
        lstAllFrom->clear();
    });
    // Runs on each change of the text, typing included; a half-typed name that matches no table
    // just leaves both lists empty. The mode is tested because in table mode the same two lists
    // hold tables, which must not be replaced by columns.
    connect(cmbTableTo, &QComboBox::currentTextChanged, this, [this](const QString &Text) {
        if (!Text.isEmpty() && rdoOutput->checkedId() == 1)
            KvGuard([this] { ShowColumnList(false); });
    });
    connect(cmbTableFrom, &QComboBox::currentTextChanged, this, [this](const QString &Text) {
        if (!Text.isEmpty() && rdoInput->checkedId() == 1)
            KvGuard([this] { ShowColumnList(true); });
    });

    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    FDBCombo->OnOwner = [this](TfrmObject *) {
        FDBCombo->BindQueryAndTitle(qrySQL, kCaption);
    };
    // Takes the connection away from qrySQL when the combo releases it, so the query doesn't hold
    // on to one that is going away.
    FDBCombo->OnRelease = [this] { qrySQL->SetConnection(nullptr); };
    // activated answers to a choice made by the user, not to changes from code, so refilling the
    // combo can't set off a switch of the database.
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });

    // The controls of the modes first chosen.
    rdoOutputClick();
    rdoInputClick();
    SetWindowImage(9);
}

// Serves both pages: the controls are made as locals and handed to the From or the To members at
// the end. It belongs to construction and runs once per direction; a second call would leave the
// members pointing at the newer set.
QWidget *TfrmLoader::buildOptionPanel(bool IsLoad)
{
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto *grpFormat = new QGroupBox(QStringLiteral("フォーマット"), panel);
    // The ids 0, 1 and 2 go unchanged into TkvCopyOptions::Format and are compared with cfCsv, so
    // the three texts must stay in step with those constants.
    QButtonGroup *format = radioGroup(grpFormat, {QStringLiteral("TEXT"), QStringLiteral("CSV"), QStringLiteral("BINARY")},
                                      IsLoad ? "rdoFormatFrom" : "rdoFormatTo");
    row->addWidget(grpFormat);

    auto *fields = new QWidget(panel);
    auto *form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    auto *encodingLabel = caption(QStringLiteral("エンコーディング"), fields);
    auto *encoding = new QComboBox(fields);
    encoding->setObjectName(IsLoad ? QStringLiteral("cmbEncodingFrom") : QStringLiteral("cmbEncodingTo"));
    encoding->addItems(kEncodings);
    encoding->setMaxVisibleItems(20);
    form->addRow(encodingLabel, encoding);
    TkvStrEdit *delimiter = charEdit(fields, IsLoad ? "txtDelimiterFrom" : "txtDelimiterTo");
    form->addRow(QStringLiteral("列の区切り文字"), delimiter);
    auto *null = new TkvStrEdit(fields);
    null->setObjectName(IsLoad ? QStringLiteral("txtNullFrom") : QStringLiteral("txtNullTo"));
    null->setFixedWidth(100);
    form->addRow(QStringLiteral("NULL値を表す文字列"), null);
    auto *oid = new TkvCheckBox(QStringLiteral("OIDをコピーする"), fields);
    oid->setObjectName(IsLoad ? QStringLiteral("chkOidFrom") : QStringLiteral("chkOidTo"));
    form->addRow(oid);
    row->addWidget(fields);

    auto *csv = new QGroupBox(QStringLiteral("CSVパラメータ"), panel);
    csv->setObjectName(IsLoad ? QStringLiteral("grpCSVFrom") : QStringLiteral("grpCSVTo"));
    auto *csvForm = new QFormLayout(csv);
    auto *header = new TkvCheckBox(IsLoad ? QStringLiteral("先頭行を無視") : QStringLiteral("ヘッダ行を出力"), csv);
    header->setObjectName(IsLoad ? QStringLiteral("chkHeaderFrom") : QStringLiteral("chkHeaderTo"));
    // The same place holds two different choices: when loading it becomes ForceNotNull, when
    // unloading ForceQuote. The object name and the member it ends up in differ accordingly.
    auto *force = new TkvCheckBox(IsLoad ? QStringLiteral("NULL値を空文字として読み込む") : QStringLiteral("非NULL値を引用符で囲む"), csv);
    force->setObjectName(IsLoad ? QStringLiteral("chkForceNotNull") : QStringLiteral("chkForceQuote"));
    TkvStrEdit *quote = charEdit(csv, IsLoad ? "txtQuoteFrom" : "txtQuoteTo");
    TkvStrEdit *escape = charEdit(csv, IsLoad ? "txtEscapeFrom" : "txtEscapeTo");
    csvForm->addRow(header);
    csvForm->addRow(force);
    csvForm->addRow(QStringLiteral("引用符用文字"), quote);
    csvForm->addRow(QStringLiteral("引用符の前の文字"), escape);
    row->addWidget(csv);
    row->addStretch(1);

    if (IsLoad) {
        rdoFormatFrom = format;
        lblEncodingFrom = encodingLabel;
        cmbEncodingFrom = encoding;
        txtDelimiterFrom = delimiter;
        txtNullFrom = null;
        chkOidFrom = oid;
        grpCSVFrom = csv;
        chkHeaderFrom = header;
        chkForceNotNull = force;
        txtQuoteFrom = quote;
        txtEscapeFrom = escape;
    } else {
        rdoFormatTo = format;
        lblEncodingTo = encodingLabel;
        cmbEncodingTo = encoding;
        txtDelimiterTo = delimiter;
        txtNullTo = null;
        chkOidTo = oid;
        grpCSVTo = csv;
        chkHeaderTo = header;
        chkForceQuote = force;
        txtQuoteTo = quote;
        txtEscapeTo = escape;
    }
    return panel;
}

// Makes the chosen list on the left, the available list on the right and the buttons between them.
// Buttons, double clicks and keys all end in MoveItems, so a change there reaches every way of
// moving rows. Like buildOptionPanel it also sets the members for its direction.
QWidget *TfrmLoader::buildListPair(bool IsLoad)
{
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    auto list = [pair](const char *Name) {
        auto *l = new TkvListView(pair);
        l->setObjectName(QLatin1String(Name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setRootIsDecorated(false);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->SetSortID(0); // the lists keep the order of the catalogue and of the user's choice
        return l;
    };
    TkvListView *selected = list(IsLoad ? "lstSelectFrom" : "lstSelectTo");
    TkvListView *all = list(IsLoad ? "lstAllFrom" : "lstAllTo");
    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("対象オブジェクト"), pair));
    left->addWidget(selected, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(caption(QStringLiteral("選択可能オブジェクト"), pair));
    right->addWidget(all, 1);
    // Four buttons between the lists, each a stop of the Tab order between them.
    auto *bar = new QVBoxLayout;
    struct Button {
        int image;
        const char *text;
        bool add, whole;
    };
    const Button buttons[] = {{31, "全て追加", true, true}, {32, "追加", true, false}, {33, "削除", false, false}, {34, "全て削除", false, true}};
    // Read by the same index as the table above, so both must keep one order: index 2 is the
    // button that removes the selected rows, called btnDel or btnDelFrom.
    const char *names[2][4] = {{"btnInsAll", "btnIns", "btnDel", "btnDelAll"},
                               {"btnInsAllFrom", "btnInsFrom", "btnDelFrom", "btnDelAllFrom"}};
    QWidget *before = selected; // the Tab order: the chosen list, the buttons, the other list
    for (int i = 0; i < 4; ++i) {
        const Button &b = buttons[i];
        auto *button = new QToolButton(pair);
        button->setObjectName(QLatin1String(names[IsLoad ? 1 : 0][i]));
        button->setToolTip(QString::fromUtf8(b.text));
        button->setIcon(KvIcon(b.image));
        // Without an icon the button would be blank, so it shows its text instead.
        if (button->icon().isNull())
            button->setText(QString::fromUtf8(b.text));
        // b is captured by value. The array it refers to ends with this function, while the clicks
        // come later.
        connect(button, &QToolButton::clicked, this,
                [this, IsLoad, b] { KvGuard([=, this] { MoveItems(IsLoad, b.add, b.whole); }); });
        bar->addWidget(button);
        // Chains the stops one after another: chosen list, four buttons, available list.
        // setTabOrder takes pairs, so the previous widget is carried along in before.
        QWidget::setTabOrder(before, button);
        before = button;
    }
    QWidget::setTabOrder(before, all);
    auto *barColumn = new QVBoxLayout;
    barColumn->addStretch(1);
    barColumn->addLayout(bar);
    barColumn->addStretch(1);
    row->addLayout(left, 1);
    row->addLayout(barColumn);
    row->addLayout(right, 1);

    connect(all, &QTreeWidget::itemDoubleClicked, this, [this, IsLoad] { KvGuard([=, this] { MoveItems(IsLoad, true, false); }); });
    connect(selected, &QTreeWidget::itemDoubleClicked, this,
            [this, IsLoad] { KvGuard([=, this] { MoveItems(IsLoad, false, false); }); });
    // Each filter has its list as parent and is deleted together with it.
    all->installEventFilter(new ListKeys(all, Qt::Key_Return, [this, IsLoad] { MoveItems(IsLoad, true, false); }));
    selected->installEventFilter(new ListKeys(selected, Qt::Key_Delete, [this, IsLoad] { MoveItems(IsLoad, false, false); }));

    // The load lists hold columns in every case, so their heading is set once here. Those of the
    // unload page change with the mode and get theirs from rdoOutputClick and ShowTableList.
    if (IsLoad) {
        lstSelectFrom = selected;
        lstAllFrom = all;
        setListColumns(lstSelectFrom, false);
        setListColumns(lstAllFrom, false);
    } else {
        lstSelectTo = selected;
        lstAllTo = all;
    }
    return pair;
}

TfrmLoader::~TfrmLoader()
{
    // Qt deletes child objects in the base class destructor, after this body, so the combo and the
    // query are still there for this call.
    FDBCombo->WindowClosing();
}

// Expects an owner with a connection; ShowWindow has tested both before it calls this. The result
// identifies the window when FindWindow looks for one already open.
QString TfrmLoader::CaptionFor(TfrmObject *AOwner)
{
    return kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
}

TfrmLoader *TfrmLoader::ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &Table)
{
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    // Without a main window there is no search for an open window and no AddChild, but the window
    // is built all the same.
    TfrmMain *m = mainWindow();
    if (m && m->FindWindow(staticMetaObject, CaptionFor(AOwner), true))
        return nullptr;
    auto *w = new TfrmLoader(AOwner);
    w->CreateTaskButton();
    w->FormCreate();
    if (m)
        m->AddChild(w);
    // The order matters from here on. Start sets the connection that InitControls and
    // ShowTableList work with, InitControls puts both pages into table mode, and ShowTableList
    // fills the available tables. preselect compares against those rows; called earlier it would
    // match nothing and drop all the names.
    w->readSettings();
    w->pagMain->setCurrentWidget(w->tabUnload);
    w->FDBCombo->Start(AOwner);
    w->InitControls();
    w->ShowTableList();
    w->preselect(Schema, Table);
    return w;
}

void TfrmLoader::preselect(const QString &Schema, const QString &Table)
{
    // Both strings hold one name per line and are paired by position: "public", "public" with
    // "orders", "items" gives public.orders and public.items. The loop ends with the shorter list,
    // and two empty strings select nothing.
    const QStringList schemas = Schema.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList tables = Table.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (int i = 0; i < schemas.size() && i < tables.size(); ++i)
        lstSelectTo->addTopLevelItem(new TkvListItem({schemas[i], tables[i]}));
    // Each wanted row must be found among the available ones, where it is then removed, so that no
    // table stands in both lists. A name that isn't there, such as a view, is dropped. If a table
    // was passed twice, the later row takes the available entry and the earlier one no longer
    // finds it. Going from the end keeps the remaining positions valid.
    for (int i = lstSelectTo->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *wanted = lstSelectTo->topLevelItem(i);
        bool found = false;
        for (int j = 0; j < lstAllTo->topLevelItemCount(); ++j) {
            QTreeWidgetItem *item = lstAllTo->topLevelItem(j);
            if (item->text(0) == wanted->text(0) && item->text(1) == wanted->text(1)) {
                delete lstAllTo->takeTopLevelItem(j);
                found = true;
                break;
            }
        }
        if (!found)
            delete lstSelectTo->takeTopLevelItem(i);
    }
}

void TfrmLoader::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    // The flag limits the width adjustment to the first show; hiding and showing the window again
    // leaves the buttons alone.
    if (FFirstShow) {
        FFirstShow = false;
        KvSetCommandButtonWidths(tolCmd);
    }
}

void TfrmLoader::LoadWindowSettings()
{
    resize(743, height());
    KvLoadWindowSize(this, kGuiKey);
}

void TfrmLoader::SaveWindowSettings()
{
    KvSaveWindowSize(this, kGuiKey);
}

// ---------------------------------------------------------------------------------------------
// Settings

void TfrmLoader::readSettings()
{
    const TLoadOption &o = LoadOption;
    txtSaveDir->setText(o.SaveDir);
    // A saved mode other than the current one runs rdoOutputClick at once, so this may already
    // rebuild the lists.
    setIndex(rdoOutput, o.Output);
    setIndex(rdoFormatTo, o.FormatTo);
    // findText gives -1 for a name that isn't in the list; max turns that into entry 0, the empty
    // one.
    cmbEncodingTo->setCurrentIndex(std::max(0, cmbEncodingTo->findText(o.EncodingTo)));
    txtDelimiterTo->setText(o.DelimiterTo);
    txtNullTo->setText(o.NullTo);
    chkOidTo->setChecked(o.OidTo);
    chkHeaderTo->setChecked(o.HeaderTo);
    chkForceQuote->setChecked(o.ForceQuote);
    txtQuoteTo->setText(o.QuoteTo);
    txtEscapeTo->setText(o.EscapeTo);
    txtDataFile->setText(o.DataFile);
    setIndex(rdoInput, o.Input);
    setIndex(rdoFormatFrom, o.FormatFrom);
    cmbEncodingFrom->setCurrentIndex(std::max(0, cmbEncodingFrom->findText(o.EncodingFrom)));
    txtDelimiterFrom->setText(o.DelimiterFrom);
    txtNullFrom->setText(o.NullFrom);
    chkOidFrom->setChecked(o.OidFrom);
    chkHeaderFrom->setChecked(o.HeaderFrom);
    chkForceNotNull->setChecked(o.ForceNotNull);
    txtQuoteFrom->setText(o.QuoteFrom);
    txtEscapeFrom->setText(o.EscapeFrom);
    // Set here as well, because the toggled signal doesn't come when the saved format is the one
    // already checked. With TEXT saved nothing toggles, and the CSV box would stay visible without
    // these two lines.
    grpCSVTo->setVisible(rdoFormatTo->checkedId() == cfCsv);
    grpCSVFrom->setVisible(rdoFormatFrom->checkedId() == cfCsv);
}

// Stores the half of LoadOption that belongs to this page. An unload leaves the saved load choices
// alone, and writeLoadSettings does the same the other way round.
void TfrmLoader::writeUnloadSettings()
{
    TLoadOption &o = LoadOption;
    o.SaveDir = txtSaveDir->text();
    o.Output = rdoOutput->checkedId();
    o.FormatTo = rdoFormatTo->checkedId();
    o.EncodingTo = cmbEncodingTo->currentText();
    o.DelimiterTo = txtDelimiterTo->text();
    o.NullTo = txtNullTo->text();
    // A box hidden because the server has no object ids keeps the saved choice.
    if (chkOidTo->isEnabled())
        o.OidTo = chkOidTo->isChecked();
    o.HeaderTo = chkHeaderTo->isChecked();
    o.ForceQuote = chkForceQuote->isChecked();
    o.QuoteTo = txtQuoteTo->text();
    o.EscapeTo = txtEscapeTo->text();
}

void TfrmLoader::writeLoadSettings()
{
    TLoadOption &o = LoadOption;
    o.DataFile = txtDataFile->text();
    o.Input = rdoInput->checkedId();
    o.FormatFrom = rdoFormatFrom->checkedId();
    o.EncodingFrom = cmbEncodingFrom->currentText();
    o.DelimiterFrom = txtDelimiterFrom->text();
    o.NullFrom = txtNullFrom->text();
    // The test is for enabled and not for visible, because a box can also be out of sight when its
    // page is behind the other one. InitControls ties the enabled state to the server alone.
    if (chkOidFrom->isEnabled())
        o.OidFrom = chkOidFrom->isChecked();
    o.HeaderFrom = chkHeaderFrom->isChecked();
    o.ForceNotNull = chkForceNotNull->isChecked();
    o.QuoteFrom = txtQuoteFrom->text();
    o.EscapeFrom = txtEscapeFrom->text();
}

// ---------------------------------------------------------------------------------------------
// Connection, lists and modes

TkvCopyServer TfrmLoader::Server() const
{
    // Without a connection the default values stand, so callers, the constructor among them, can
    // ask what the server allows without testing FOwner first.
    TkvCopyServer s;
    if (FOwner) {
        s.DBVer = FOwner->DBVer;
        s.ServerVersion = FOwner->ServerVersion;
        s.Linux = FOwner->g_Linux_Ver;
    }
    return s;
}

// Fits both pages to the current server and returns them to table mode. It is called after the
// connection is set, when the window opens and when another database is chosen. It doesn't promise
// a fresh table list, so both callers run ShowTableList after it.
void TfrmLoader::InitControls()
{
    const TkvCopyServer server = Server();
    const bool encoding = KvCopyEncodingAllowed(server);
    for (QWidget *w : {static_cast<QWidget *>(lblEncodingTo), static_cast<QWidget *>(cmbEncodingTo),
                       static_cast<QWidget *>(lblEncodingFrom), static_cast<QWidget *>(cmbEncodingFrom)})
        w->setVisible(encoding);
    // Servers from 12 on have no object ids to copy: the boxes go.
    const bool oids = KvCopyOidsAllowed(server);
    chkOidTo->setEnabled(oids);
    chkOidFrom->setEnabled(oids);
    chkOidFrom->setVisible(oids);
    // If another mode was active, this runs rdoOutputClick, which also reloads the tables; if 0
    // was already checked, nothing happens. That is why the visibility of chkOidTo is set once
    // more below.
    setIndex(rdoOutput, 0);
    setIndex(rdoInput, 0);
    chkOidTo->setVisible(oids);
    cmbSchemaFrom->setEditText(QString());
    cmbTableFrom->setEditText(QString());
}

void TfrmLoader::setListColumns(TkvListView *List, bool Tables)
{
    List->clear();
    if (Tables) {
        List->setHeaderLabels({QStringLiteral("スキーマ"), QStringLiteral("テーブル")});
        List->setColumnWidth(0, 200);
        List->setColumnWidth(1, 200);
    } else {
        List->setHeaderLabels({QStringLiteral("カラム")});
        List->setColumnWidth(0, 400);
    }
}

void TfrmLoader::ShowTableList()
{
    TkvWaitCursor wait;
    // Both lists are emptied before the owner is tested, so a window without a connection shows no
    // tables left over from an earlier one.
    setListColumns(lstSelectTo, true);
    setListColumns(lstAllTo, true);
    if (!FOwner)
        return;
    lstAllTo->setUpdatesEnabled(false);
    // Turns repainting back on when the function is left in any way, including an exception from
    // the query. Otherwise a failed query would leave the list frozen.
    struct Resume {
        TkvListView *l;
        ~Resume() { l->setUpdatesEnabled(true); }
    } resume{lstAllTo};
    // There is no filter on the schema, so the tables of pg_catalog and information_schema are
    // offered too. The order by schema and name is the order the list shows.
    TkvQuery *q = FOwner->OpenSQL(QStringLiteral("SELECT schemaname, tablename FROM pg_tables ORDER BY 1,2"));
    for (q->First(); !q->Eof(); q->Next())
        lstAllTo->addTopLevelItem(new TkvListItem({q->AsString(0), q->AsString(1)}));
    q->Close();
}

// Returns one string per column, name and type separated by a tab, for example "id", a tab,
// "int4". ShowColumnList splits it into the texts of a row, and RunLoad takes the part before the
// tab. An unknown table or a missing connection gives an empty list, not an error.
QStringList TfrmLoader::tableColumns(const QString &Schema, const QString &Table)
{
    QStringList names;
    if (!FOwner)
        return names;
    // Partitioned tables (from PostgreSQL 10) take COPY FROM and list their columns too.
    const QString kinds = FOwner->ServerVersion >= 100000 ? QStringLiteral("('r', 'p')") : QStringLiteral("('r')");
    // attnum > 0 leaves out system columns such as ctid, and attisdropped leaves out columns that
    // were dropped but still have a catalogue row. Sorting by attnum gives the order of the table
    // definition.
    const QString sql = QStringLiteral("SELECT A.attname, T.typname "
                                       "FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                                       "LEFT JOIN pg_attribute A   ON C.oid = A.attrelid "
                                       "LEFT JOIN pg_type T        ON A.atttypid = T.oid "
                                       "WHERE  C.relkind IN ") +
                        kinds +
                        QStringLiteral(" AND    N.nspname = :SCHEMA "
                                       "AND    C.relname = :TABLE "
                                       "AND    A.attnum > 0 "
                                       "AND    A.attisdropped = False "
                                       "ORDER BY A.attnum");
    // The values are passed as parameters in the order :SCHEMA, :TABLE, so names with quotes need
    // no escaping here.
    TkvQuery *q = FOwner->OpenSQL(sql, {Schema, Table});
    for (q->First(); !q->Eof(); q->Next())
        names << q->AsString(0) + QLatin1Char('\t') + q->AsString(1);
    q->Close();
    return names;
}

// Empties both lists before it asks for the columns, so a query that fails leaves no columns of
// another table behind. Columns the user had already chosen are lost whenever this runs.
void TfrmLoader::ShowColumnList(bool IsLoad)
{
    TkvWaitCursor wait;
    TkvListView *selected = IsLoad ? lstSelectFrom : lstSelectTo;
    TkvListView *all = IsLoad ? lstAllFrom : lstAllTo;
    selected->clear();
    all->clear();
    const QStringList rows = tableColumns((IsLoad ? cmbSchemaFrom : cmbSchemaTo)->currentText(),
                                          (IsLoad ? cmbTableFrom : cmbTableTo)->currentText());
    all->setUpdatesEnabled(false);
    for (const QString &r : rows)
        all->addTopLevelItem(new TkvListItem(r.split(QLatin1Char('\t'))));
    all->setUpdatesEnabled(true);
}

void TfrmLoader::fillSchemas(TkvComboBox *Combo)
{
    if (!FOwner)
        return;
    QStringList names;
    FOwner->GetSchemaInfo(names, false);
    const QString text = Combo->currentText();
    // clear and setEditText would otherwise report text changes, and the schema handler would
    // empty the table name and both lists each time the user merely opened the drop-down.
    const QSignalBlocker block(Combo);
    Combo->clear();
    for (const QString &n : names)
        Combo->addItem(n.trimmed());
    Combo->setEditText(text);
}

void TfrmLoader::fillTables(TkvComboBox *Schema, TkvComboBox *Combo)
{
    if (!FOwner)
        return;
    QStringList names;
    FOwner->GetObject(names, Schema->currentText(), QStringLiteral("TABLE"));
    const QString text = Combo->currentText();
    // Blocks the handler of the table combo for the same reason: restoring the text would run
    // ShowColumnList and throw away the columns chosen so far.
    const QSignalBlocker block(Combo);
    Combo->clear();
    for (const QString &n : names)
        Combo->addItem(n.trimmed());
    Combo->setEditText(text);
}

// Arranges the unload page for the checked mode. Each branch starts from empty input: column mode
// clears both names and lists, query mode clears the query text, and table mode reads the tables
// again, which also drops the chosen ones.
void TfrmLoader::rdoOutputClick()
{
    const bool oids = KvCopyOidsAllowed(Server());
    switch (rdoOutput->checkedId()) {
    case 1: {
        for (TkvComboBox *c : {cmbSchemaTo, cmbTableTo}) {
            // With the signals on, emptying the combos would run their text handlers for each
            // change; the lists are cleared in one go below instead.
            const QSignalBlocker block(c);
            c->clear();
            c->setEditText(QString());
        }
        setListColumns(lstSelectTo, false);
        setListColumns(lstAllTo, false);
        grpColumnTo->setVisible(true);
        chkOidTo->setVisible(oids);
        pagOutput->setCurrentIndex(0);
        break;
    }
    case 2:
        chkOidTo->setVisible(false);
        grpColumnTo->setVisible(false);
        txtQuery->setText(QString());
        pagOutput->setCurrentIndex(1);
        break;
    default:
        grpColumnTo->setVisible(false);
        chkOidTo->setVisible(oids);
        pagOutput->setCurrentIndex(0);
        ShowTableList();
        break;
    }
}

// The names are emptied in both modes, with signals blocked, so the lists are not cleared by the
// schema handler and have to be cleared here for column mode. In table mode the pair is only
// hidden, as RunLoad doesn't read it then.
void TfrmLoader::rdoInputClick()
{
    for (TkvComboBox *c : {cmbSchemaFrom, cmbTableFrom}) {
        const QSignalBlocker block(c);
        c->setEditText(QString());
    }
    if (rdoInput->checkedId() == 1) {
        lstSelectFrom->clear();
        lstAllFrom->clear();
        pagInput->setVisible(true);
        grpColumnFrom->setTitle(CaptionColumnMode);
    } else {
        pagInput->setVisible(false);
        grpColumnFrom->setTitle(CaptionTableMode);
    }
}

// Moved rows go to the end of the other list, so a row taken out and put back does not return to
// its old place. The order of the chosen list is the order in which RunUnload and RunLoad collect
// the names.
void TfrmLoader::MoveItems(bool IsLoad, bool Add, bool All)
{
    TkvListView *selected = IsLoad ? lstSelectFrom : lstSelectTo;
    TkvListView *all = IsLoad ? lstAllFrom : lstAllTo;
    if (Add)
        moveRows(all, selected, All);
    else
        moveRows(selected, all, All);
}

void TfrmLoader::cmbDBNameChange()
{
    // Choosing the database already shown does nothing, which keeps the user's lists and modes.
    if (!FDBCombo->ShowsOther())
        return;
    // Select comes first, since the two calls after it read the version and the tables through
    // FOwner.
    FDBCombo->Select();
    InitControls();
    ShowTableList();
}

void TfrmLoader::DBChange(QObject *Sender)
{
    // The sender makes no difference: the combo is refilled from scratch, and the lists and modes
    // are not touched here.
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// ---------------------------------------------------------------------------------------------
// Running

bool TfrmLoader::fail(QWidget *Page, QWidget *Focus, const QString &Message)
{
    // The return value is false in every case, so a check can report and leave with a single
    // return statement. The page comes to the front before the focus moves, because the control
    // may sit on the page behind. Focus may be null, and then the focus stays where it is.
    ShowMsg(Message, MB_ICONWARNING);
    pagMain->setCurrentWidget(Page);
    if (Focus)
        Focus->setFocus();
    return false;
}

// An empty field passes, as the character is then simply not given. Quote and escape count for CSV
// alone: their box is hidden for the other formats, and a value left in it must not block the run.
// The first field that fails is reported and the rest are not looked at.
bool TfrmLoader::checkChars(QWidget *Page, TkvStrEdit *Delimiter, TkvStrEdit *Quote, TkvStrEdit *Escape, bool Csv)
{
    if (!Delimiter->text().isEmpty() && !KvCopyIsOneByteChar(Delimiter->text()))
        return fail(Page, Delimiter, MsgDelimiter);
    if (Csv && !Quote->text().isEmpty() && !KvCopyIsOneByteChar(Quote->text()))
        return fail(Page, Quote, MsgQuote);
    if (Csv && !Escape->text().isEmpty() && !KvCopyIsOneByteChar(Escape->text()))
        return fail(Page, Escape, MsgEscape);
    return true;
}

TkvCopyOptions TfrmLoader::UnloadOptions() const
{
    TkvCopyOptions o;
    o.Format = rdoFormatTo->checkedId();
    o.Encoding = cmbEncodingTo->currentText();
    o.Delimiter = txtDelimiterTo->text();
    o.Null = txtNullTo->text();
    // The tick can come from saved settings while the box is disabled for this server, so both
    // states are needed.
    o.Oids = chkOidTo->isEnabled() && chkOidTo->isChecked();
    o.Header = chkHeaderTo->isChecked();
    o.Quote = txtQuoteTo->text();
    o.Escape = txtEscapeTo->text();
    o.ForceQuote = chkForceQuote->isChecked();
    return o;
}

TkvCopyOptions TfrmLoader::LoadOptions() const
{
    TkvCopyOptions o;
    o.Format = rdoFormatFrom->checkedId();
    o.Encoding = cmbEncodingFrom->currentText();
    o.Delimiter = txtDelimiterFrom->text();
    o.Null = txtNullFrom->text();
    o.Oids = chkOidFrom->isEnabled() && chkOidFrom->isChecked();
    o.Header = chkHeaderFrom->isChecked();
    o.Quote = txtQuoteFrom->text();
    o.Escape = txtEscapeFrom->text();
    o.ForceNotNull = chkForceNotNull->isChecked();
    return o;
}

// True means that the checks passed, the user agreed and the script was run; it does not mean that
// the statements succeeded. For the outcome see runScript. The tab in front decides the direction,
// so the fields of the other page are not checked.
bool TfrmLoader::btnExecClick()
{
    if (!FOwner)
        return false;
    if (pagMain->currentWidget() == tabUnload) {
        const int mode = rdoOutput->checkedId();
        if (txtSaveDir->text().trimmed().isEmpty())
            return fail(tabUnload, txtSaveDir, MsgSaveDir);
        if (mode == 0 && lstSelectTo->topLevelItemCount() == 0)
            return fail(tabUnload, lstAllTo, MsgObject);
        if (mode == 1) {
            if (cmbSchemaTo->currentText().isEmpty())
                return fail(tabUnload, cmbSchemaTo, MsgSchema);
            if (cmbTableTo->currentText().isEmpty())
                return fail(tabUnload, cmbTableTo, MsgTable);
            if (lstSelectTo->topLevelItemCount() == 0)
                return fail(tabUnload, lstAllTo, MsgColumn);
        }
        if (mode == 2 && txtQuery->text().trimmed().isEmpty())
            return fail(tabUnload, txtQuery, MsgQuery);
        if (!checkChars(tabUnload, txtDelimiterTo, txtQuoteTo, txtEscapeTo, rdoFormatTo->checkedId() == cfCsv))
            return false;
        if (ShowMsg(AskUnload, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return false;
        // The three steps depend on each other. The adjusted folder goes into the edit,
        // writeUnloadSettings copies it from there to LoadOption.SaveDir, and RunUnload reads it
        // from LoadOption. Starting the run before the settings are written would use the folder
        // of the last unload.
        txtSaveDir->setText(KvCopySaveDir(txtSaveDir->text(), Server()));
        writeUnloadSettings();
        RunUnload();
        return true;
    }
    if (txtDataFile->text().trimmed().isEmpty())
        return fail(tabLoad, txtDataFile, MsgDataFile);
    if (cmbSchemaFrom->currentText().isEmpty())
        return fail(tabLoad, cmbSchemaFrom, MsgSchema);
    if (cmbTableFrom->currentText().isEmpty())
        return fail(tabLoad, cmbTableFrom, MsgTable);
    // The chosen columns matter in column mode alone; in table mode the list is hidden and may be
    // empty.
    if (rdoInput->checkedId() == 1 && lstSelectFrom->topLevelItemCount() == 0)
        return fail(tabLoad, lstAllFrom, MsgColumn);
    if (!checkChars(tabLoad, txtDelimiterFrom, txtQuoteFrom, txtEscapeFrom, rdoFormatFrom->checkedId() == cfCsv))
        return false;
    if (ShowMsg(AskLoad, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    writeLoadSettings();
    RunLoad();
    return true;
}

bool TfrmLoader::serverFileExists(const QString &Path)
{
    // The file is the server's: asked of the server when the session may (pg_stat_file), else
    // looked for on this machine, which is the server's when both run here.
    try {
        // With true as second argument pg_stat_file returns nulls for a missing file instead of
        // raising an error, so size tells whether it is there. An error, for instance for lack of
        // rights or on a server without the two-argument form, leads to the local check below.
        TkvQuery *q = FOwner->OpenSQL(QStringLiteral("SELECT (pg_stat_file(:F, true)).size IS NOT NULL"), {Path});
        const bool exists = !q->IsEmpty() && q->AsString(0).startsWith(QLatin1Char('t'), Qt::CaseInsensitive);
        q->Close();
        return exists;
    } catch (const EkvDBError &) {
        return QFileInfo::exists(Path);
    }
}

bool TfrmLoader::isPartitioned(const QString &Schema, const QString &Table)
{
    // Relation kind 'p' exists from PostgreSQL 10 on (version number 100000), so older servers are
    // answered without a query. A table that isn't found counts as not partitioned.
    if (!FOwner || FOwner->ServerVersion < 100000)
        return false;
    TkvQuery *q = FOwner->OpenSQL(QStringLiteral("SELECT C.relkind = 'p' FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                 "WHERE N.nspname = :SCHEMA AND C.relname = :TABLE"),
                                  {Schema, Table});
    const bool partitioned = !q->IsEmpty() && q->AsString(0).startsWith(QLatin1Char('t'), Qt::CaseInsensitive);
    q->Close();
    return partitioned;
}

void TfrmLoader::RunUnload()
{
    const TkvCopyOptions options = UnloadOptions();
    const TkvCopyServer server = Server();
    // Read from the settings record, which btnExecClick has just filled, and not from the edit.
    const QString dir = LoadOption.SaveDir;
    QStringList script;
    switch (rdoOutput->checkedId()) {
    case 1: {
        QStringList columns;
        // The columns are taken from top to bottom, so the user's order in the chosen list is kept
        // in the script.
        for (int i = 0; i < lstSelectTo->topLevelItemCount(); ++i)
            columns << lstSelectTo->topLevelItem(i)->text(0);
        const TkvCopyTable table{cmbSchemaTo->currentText(), cmbTableTo->currentText(),
                                 isPartitioned(cmbSchemaTo->currentText(), cmbTableTo->currentText())};
        script = KvUnloadColumnsScript(table, columns, dir, options, server);
        break;
    }
    case 2: {
        // The function is given a way to ask whether a path is already taken, and the question
        // goes to serverFileExists because the server's files count, not those of this machine.
        const QString file = KvCopyNumberedFile(dir, QStringLiteral("query"), QStringLiteral(".dat"),
                                                [this](const QString &Path) { return serverFileExists(Path); });
        QString text = txtQuery->text();
        // Line ends are made uniform before the split; otherwise each line from a text with "\r\n"
        // would keep a trailing carriage return.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        script = KvUnloadQueryScript(text.split(QLatin1Char('\n')), file, options, server);
        break;
    }
    default: {
        QList<TkvCopyTable> tables;
        // Relies on the two-column rows of table mode, schema in column 0 and table in column 1.
        // On PostgreSQL 10 and later isPartitioned sends one query per row, so twenty tables mean
        // twenty queries before the script starts.
        for (int i = 0; i < lstSelectTo->topLevelItemCount(); ++i) {
            const QString schema = lstSelectTo->topLevelItem(i)->text(0), name = lstSelectTo->topLevelItem(i)->text(1);
            tables.append({schema, name, isPartitioned(schema, name)});
        }
        script = KvUnloadTablesScript(tables, dir, options, server);
        break;
    }
    }
    runScript(script, false);
}

void TfrmLoader::RunLoad()
{
    TkvCopyOptions options = LoadOptions();
    const TkvCopyTable table{cmbSchemaFrom->currentText(), cmbTableFrom->currentText()};
    // Stays empty in table mode. In column mode it holds the chosen names and also serves as the
    // list for ForceNotNull. In table mode that list needs the names of all columns, so the
    // catalogue is asked, but only for CSV with the box ticked; section 0 cuts "id", tab, "int4"
    // down to "id".
    QStringList columns;
    if (rdoInput->checkedId() == 1) {
        for (int i = 0; i < lstSelectFrom->topLevelItemCount(); ++i)
            columns << lstSelectFrom->topLevelItem(i)->text(0);
        options.NotNullColumns = columns;
    } else if (options.Format == cfCsv && options.ForceNotNull) {
        for (const QString &row : tableColumns(table.Schema, table.Table))
            options.NotNullColumns << row.section(QLatin1Char('\t'), 0, 0);
    }
    runScript(KvLoadScript(table, columns, txtDataFile->text(), options, Server()), true);
}

// Runs the script in the execution window and compares what succeeded with what was sent. Quiet
// suppresses the message after a complete success, as RunLoad wants; problems are shown in either
// case. FLastOutcome is emptied first, so after a quiet success it holds nothing.
void TfrmLoader::runScript(QStringList Script, bool Quiet)
{
    FLastOutcome.clear();
    // Counts the list entries that consist of ";" alone, not semicolons within a line. A script in
    // which three statements each end with such an entry gives 3.
    const int total = int(Script.count(QStringLiteral(";")));
    // Shared with the execution window, so the report stays valid for whichever side holds it
    // longer. It exists before the call and can still be read when the call ends with EkvAbort.
    auto report = std::make_shared<TkvExecReport>();
    // No transaction of its own: the statements take effect under the connection's commit mode.
    try {
        TfrmDDLExec::ShowWindow(FOwner, Script, false, {}, report);
    } catch (const EkvAbort &) {
        // Stopped at an error: the window says which; the user may resume there.
    }
    TfrmDDLExec::WaitProc();
    const QString text = KvCopyOutcomeText(total, int(report->Succeeded.size()), report->Failed);
    // Both tests are needed. If the user stops after two of three statements, nothing has failed,
    // but two is less than three, and the message appears as a warning.
    const bool ok = report->Failed.isEmpty() && report->Succeeded.size() >= total;
    if (ok && Quiet)
        return;
    FLastOutcome = text;
    ShowMsg(text, ok ? MB_ICONINFORMATION : MB_ICONWARNING);
}

// ---------------------------------------------------------------------------------------------

void KvRegisterLoaderWindow()
{
    // Both commands open the same window and pass on the names selected by the caller, which
    // preselect pairs by position.
    KvRegisterWindowCommand(QStringLiteral("actAdminLoad"),
                            [](TfrmObject *Owner, const TkvWindowArgs &Args) { TfrmLoader::ShowWindow(Owner, Args.SchemaList, Args.NameList); });
    KvRegisterObjectWindow(QStringLiteral("actLoad"),
                           [](TfrmObject *Owner, const TkvWindowArgs &Args) { TfrmLoader::ShowWindow(Owner, Args.SchemaList, Args.NameList); });
}
