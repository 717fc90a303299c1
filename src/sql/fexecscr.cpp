#include "fexecscr.h"

#include "kvsub_layout.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "kvcommands.h"
#include "kvdbcombo.h"
#include "kvdb.h"
#include "kvdb_blocks.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvprogram_path.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvwait.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <libpq-fe.h>

namespace {

// The file list as the user's own file manager shows it, in Japanese: the column titles, the
// size in kilobytes, the kind, and the time of the last change in the user's date and time
// format.
class TkvScriptFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
            switch (Section) {
            case 0:
                return QStringLiteral("名前");
            case 1:
                return QStringLiteral("サイズ");
            case 2:
                return QStringLiteral("種類");
            case 3:
                return QStringLiteral("更新日時");
            default:
                break;
            }
        }
        return QFileSystemModel::headerData(Section, Orientation, Role);
    }

    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Index.isValid() && Index.column() == 1 && Role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (!Index.isValid() || Index.column() == 0 || Role != Qt::DisplayRole)
            return QFileSystemModel::data(Index, Role);
        const bool folder = isDir(Index);
        switch (Index.column()) {
        case 1:
            return folder ? QString() : QLocale(QLocale::Japanese, QLocale::Japan).toString((size(Index) + 1023) / 1024) + QStringLiteral(" KB");
        case 2: {
            if (folder)
                return QStringLiteral("ファイル フォルダー");
            const QString suffix = fileInfo(Index).suffix();
            return suffix.isEmpty() ? QStringLiteral("ファイル") : suffix.toUpper() + QStringLiteral(" ファイル");
        }
        case 3:
            return lastModified(Index).toString(::Option.DateFormat + QLatin1Char(' ') + ::Option.TimeFormat);
        default:
            return QFileSystemModel::data(Index, Role);
        }
    }
};

} // namespace

namespace {

const QString kCaption = QStringLiteral("スクリプト実行");
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\EXECSCRIPT");
const QString MsgAskRun = QStringLiteral("スクリプトを実行しますか？");
const QString OptCompDel = QStringLiteral("正常終了したスクリプトをリストから削除する ");
const QString OptErrStop = QStringLiteral("エラーが発生した時点で処理を中断する");
const QString MsgDone = QStringLiteral("スクリプトの実行を終了しました。");
const QString MsgOneRow = QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。");
const QString LogOk = QStringLiteral("《正常終了》");
const QString LogError = QStringLiteral("《エラー》");
const QString LogElided = QStringLiteral("  -- (中略) --");
const QString LogNoSelect = QStringLiteral("SELECT 文は処理対象外です。");
// The script's own transaction block.
const QString LogBlockRolledBack = QStringLiteral("トランザクションはエラーで中断されていたため、COMMIT できず ROLLBACK されました。");
const QString LogBlockEnded = QStringLiteral("トランザクションは ROLLBACK されました。");
const QString LogBlockOpen = QStringLiteral("トランザクションが開いたままです。");
const QString MsgBlockOpen = QStringLiteral("( トランザクションが開いたままです )");
const QString MsgAskEndBlock = QStringLiteral("スクリプトが開始したトランザクションが終了していません。\r\n"
                                              "COMMIT しますか？（「いいえ」で ROLLBACK します）");
// The savepoint that keeps a block of the script whole inside a block opened elsewhere.
const QString kBlockSavepoint = QStringLiteral("kv_script_block");

// The queue item's success mark.
constexpr int kSuccessRole = Qt::UserRole + 1;
// The log's error mark.
constexpr int kErrorMarker = 0;

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// A statement that ends the transaction block by committing it: COMMIT, END (AND CHAIN too),
// PREPARE TRANSACTION. The server rolls a failed block back instead.
bool commitsBlock(const QString &Text, TkvStatementKind Kind)
{
    static const QRegularExpression prepare(QStringLiteral("^[\\s(]*PREPARE\\s+TRANSACTION\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return Kind == skCommit || (Kind == skOther && prepare.match(MaskSQLText(Text)).hasMatch());
}

// COMMIT or ROLLBACK ... AND CHAIN: a new block begins as the old one ends.
bool chainsBlock(const QString &Text)
{
    static const QRegularExpression chain(QStringLiteral("\\bAND\\s+CHAIN\\b"), QRegularExpression::CaseInsensitiveOption);
    return chain.match(MaskSQLText(Text)).hasMatch();
}

// Whether the statement opens or ends a transaction block: BEGIN, START TRANSACTION, COMMIT, END,
// ROLLBACK, ABORT, PREPARE TRANSACTION (and COMMIT or ROLLBACK PREPARED, which run outside one).
bool opensOrEndsBlock(const QString &Text)
{
    const TkvStatementKind kind = ClassifyStatement(Text);
    return kind == skStartTransaction || kind == skCommit || kind == skRollback || commitsBlock(Text, kind);
}

// A text of several statements cut so that each statement that opens or ends a transaction block
// is a part of its own, and the statements between them one part each, as written: so each part
// runs under the path that stands for it, the session's or the block's. A ";" ends a statement
// only outside comments, literals, quoted names, dollar bodies, parentheses (a rule's actions)
// and a routine's BEGIN ATOMIC body. Blanks and comments after the last ";" go with the last part.
QStringList blockParts(const QString &Text)
{
    const QString mask = MaskSQLText(Text);
    struct TRange {
        qsizetype from, size;
    };
    std::vector<TRange> statements;
    qsizetype from = 0;
    int depth = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = qMax(0, depth - 1);
        else if (c == QLatin1Char(';') && depth == 0) {
            statements.push_back({from, i + 1 - from});
            from = i + 1;
        }
    }
    if (from < mask.size()) {
        if (statements.empty() || !QStringView(mask).mid(from).trimmed().isEmpty())
            statements.push_back({from, mask.size() - from});
        else
            statements.back().size += mask.size() - from;
    }
    // A body of statements (BEGIN ATOMIC ... END) goes on to the END that closes it.
    static const QRegularExpression atomic(QStringLiteral("\\bBEGIN\\s+ATOMIC\\b(?!\\s+END\\s*;?\\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList parts;
    bool alone = true; // the part before stands alone
    bool inBody = false;
    for (const TRange &r : statements) {
        const QString statement = Text.mid(r.from, r.size);
        bool control = false;
        if (inBody)
            inBody = ClassifyStatement(statement) != skCommit;
        else if (atomic.match(mask.mid(r.from, r.size)).hasMatch())
            inBody = true;
        else
            control = opensOrEndsBlock(statement);
        if (control || alone)
            parts << statement;
        else
            parts.last() += statement;
        alone = control;
    }
    return parts;
}

// Inside a transaction block that a failed statement has aborted: the server ignores every
// statement until its end, and its COMMIT rolls it back.
bool sessionFailed(const TkvConnection *c)
{
    return c && c->Connected() && !c->InReading() && PQtransactionStatus(c->Handle()) == PQTRANS_INERROR;
}

bool isSeparatorLine(const QString &Line)
{
    int a = 0, b = int(Line.size());
    while (a < b && isBlank(Line[a]))
        ++a;
    while (b > a && isBlank(Line[b - 1]))
        --b;
    return b - a == 1 && Line[a] == QLatin1Char(';');
}

// Every script window open, to find the one holding a connection's schema.
QList<TfrmExecScript *> &scriptWindows()
{
    static QList<TfrmExecScript *> windows;
    return windows;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The schema of a run: the session's search path is the chosen schema for the run (and while the
// window is active) and is put back as it was afterwards, through the one path scope of the
// program (KvProgramPathScope) as the path of the user's statements: inside the user's transaction
// block for that transaction alone, so the block's end leaves the path the user's own statements
// left. The program's own statements still take the program's path meanwhile.

std::unique_ptr<KvProgramPathScope> TfrmExecScript::schemaScope(const QString &Schema)
{
    if (Schema.isEmpty() || !FOwner || !FOwner->dbsMain)
        return nullptr;
    TkvConnection *c = FOwner->dbsMain;
    try {
        const QString name = schemaName(Schema);
        // In a block that has run nothing but its BEGIN (and SET, SHOW), whichever window opened
        // it, nothing is read before the path is set: a query would take the block's snapshot,
        // after which the user's SET TRANSACTION fails. The scope sets the path by statements
        // that take none, and a schema gone is told by the first statement that names an object.
        if (c->BlockUnread())
            return std::make_unique<KvProgramPathScope>(c, KvServerQuoted(name), KvProgramPathScope::ForUser);
        // The schema the session works in as it stands, and whether the chosen one exists.
        TkvSavepoint guard(c);
        qryExec->Close();
        qryExec->SetParamCreate(true);
        qryExec->SetUserText(true);
        qryExec->SetSQL(QStringLiteral("SELECT pg_catalog.current_schema(), EXISTS (SELECT 1 FROM pg_catalog.pg_namespace"
                                       " WHERE nspname OPERATOR(pg_catalog.=) :n)"));
        qryExec->ParamByName(QStringLiteral("n")).value = name;
        qryExec->Open();
        const QString current = qryExec->AsString(0);
        const bool exists = qryExec->Value(1).toBool();
        qryExec->Close();
        qryExec->SetUserText(false);
        guard.End();
        if (!exists)
            throw EkvDBError(QStringLiteral("スキーマ \"") + name + QStringLiteral("\" は存在しません。"));
        if (name == current)
            return nullptr; // the session works in that schema already
        // Spelled as SET would spell it, so the session shows the path as the user would have set it.
        return std::make_unique<KvProgramPathScope>(c, KvServerQuoted(name), KvProgramPathScope::ForUser);
    } catch (const EkvDBError &e) {
        qryExec->SetUserText(false);
        throw EkvDBError(QStringLiteral("スキーマを切り替えられませんでした。\n") + e.text());
    }
}

void TfrmExecScript::renewSchemas()
{
    // The window's first: the run's was set over it.
    if (FActiveSchema)
        FActiveSchema->Renew();
    if (FRunSchema)
        FRunSchema->Renew();
}

void TfrmExecScript::endSchemaScope(std::unique_ptr<KvProgramPathScope> Scope)
{
    if (!Scope)
        return;
    // Inside the script's own block the path put back would go with the block's ROLLBACK: it is
    // put back now, and again once the block has ended.
    if (FBlockForm == FOwner && ownBlockOpen()) {
        Scope->PutBack();
        FPendingPaths.push_back(std::move(Scope));
        return;
    }
    Scope.reset();
}

// ---------------------------------------------------------------------------------------------
// Creation

TfrmExecScript::TfrmExecScript(TfrmObject *AOwner) : TkvForm(AOwner)
{
    scriptWindows().append(this);
    setObjectName(QStringLiteral("frmExecScript"));
    setWindowTitle(kCaption);
    setAcceptDrops(true);
    resize(898, 600);

    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        addAction(a);
        return a;
    };
    actExec = action("actExec", QStringLiteral("実行(&E)"));
    actExit = action("actExit", QStringLiteral("終了(&X)"));
    actSelect = action("actSelect", QStringLiteral("≪"));
    actUp = action("actUp", QStringLiteral("上に移動"));
    actDown = action("actDown", QStringLiteral("下に移動"));
    actDelete = action("actDelete", QStringLiteral("削除"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolOption->addAction(actUp);
    tolOption->addAction(actDown);
    tolOption->addAction(actDelete);
    pnlName = new QLabel(QStringLiteral("　データベース"), tolOption);
    tolOption->addWidget(pnlName);
    cmbDBName = new QComboBox(tolOption);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    // Narrow enough for the schema box to show beside it at the width the window opens with;
    // the list shows the connection keys at their full width.
    cmbDBName->setMinimumContentsLength(24);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolOption->addWidget(cmbDBName);
    pnlSchema = new QLabel(QStringLiteral("　スキーマ"), tolOption);
    tolOption->addWidget(pnlSchema);
    cmbSchema = new TkvComboBox(tolOption);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->SetCharCase(ecLowerCase);
    cmbSchema->setMinimumContentsLength(16);
    cmbSchema->OnDropDown = [this] { KvGuard([this] { fillSchemas(); }); };
    // A schema chosen or typed while the window is active is the session's at once.
    connect(cmbSchema, &QComboBox::activated, this, [this] {
        if (IsActiveChild())
            enterSchema();
    });
    connect(cmbSchema->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (IsActiveChild())
            enterSchema();
    });
    tolOption->addWidget(cmbSchema);
    tolCmd->addWidget(tolOption);

    // The queue on the left, the file browser on the right.
    pnlHeader = new QWidget;
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumHeight(30);
    spl2 = new QSplitter(Qt::Horizontal, pnlHeader);
    spl2->setObjectName(QStringLiteral("spl2"));
    lstScript = new QListWidget(spl2);
    lstScript->setObjectName(QStringLiteral("lstScript"));
    lstScript->setMinimumWidth(30);
    lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstScript->installEventFilter(this);
    pnlFile = new QWidget(spl2);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    auto *btnSelect = new QToolButton(pnlFile);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefaultAction(actSelect);
    btnSelect->setFixedWidth(24);
    btnSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *lblFolder = new QLabel(QStringLiteral("ファイルの場所"), pnlFile);
    cmbFolder = new QComboBox(pnlFile);
    cmbFolder->setObjectName(QStringLiteral("cmbFolder"));
    cmbFolder->setEditable(true);
    cmbFolder->setInsertPolicy(QComboBox::NoInsert);
    FFileModel = new TkvScriptFileModel(this);
    FFileModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDot);
    FFileModel->setReadOnly(true);
    lstFile = new QTreeView(pnlFile);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setModel(FFileModel);
    lstFile->setRootIsDecorated(false);
    lstFile->setItemsExpandable(false);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFile->setSortingEnabled(true);
    lstFile->sortByColumn(0, Qt::AscendingOrder);
    lstFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFile->setExpandsOnDoubleClick(false);
    lstFile->installEventFilter(this);
    lstFile->header()->resizeSection(0, 220);
    auto *fileRight = new QVBoxLayout;
    fileRight->setContentsMargins(0, 0, 2, 2);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(lblFolder);
    folderRow->addWidget(cmbFolder, 1);
    fileRight->addLayout(folderRow);
    fileRight->addWidget(lstFile, 1);
    auto *fileLayout = new QHBoxLayout(pnlFile);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(2);
    fileLayout->addWidget(btnSelect);
    fileLayout->addLayout(fileRight, 1);
    auto *headerLayout = new QVBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(spl2);

    txtLog = new TkvMemo;
    txtLog->setObjectName(QStringLiteral("txtLog"));

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->addWidget(pnlHeader);
    spl1->addWidget(txtLog);
    spl1->setChildrenCollapsible(false);

    qryExec = new TkvQuery(this);
    qryExec->setObjectName(QStringLiteral("qryExec"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(spl1, 1);

    connect(actExec, &QAction::triggered, this, [this] { KvGuard([this] { actExecExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(actSelect, &QAction::triggered, this, [this] { actSelectExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    FDBCombo->OnOwner = [this](TfrmObject *Form) { bindOwner(Form); };
    FDBCombo->OnRelease = [this] { qryExec->SetConnection(nullptr); };
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });
    connect(cmbFolder, &QComboBox::activated, this, [this](int i) { SetFolder(cmbFolder->itemText(i)); });
    connect(cmbFolder->lineEdit(), &QLineEdit::returnPressed, this, [this] { SetFolder(cmbFolder->currentText()); });
    connect(lstFile, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (FFileModel->isDir(index))
            SetFolder(FFileModel->filePath(index));
        else
            actSelectExecute();
    });
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [this] { openQueueFiles(); });
    connect(lstScript, &QListWidget::itemSelectionChanged, this, &TfrmExecScript::updateActions);
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmExecScript::updateActions);

    CreateTaskButton();
    SetWindowImage(11);
    CreateFormMenu(QStringLiteral("スクリプト実行(&O)"), {actExec});
    FormCreate();
    // The log is plain text: every syntax colour is the font colour, no bracket highlighting;
    // failed statements carry a mark in the margin.
    TkvEditorOption plain = EditorOption;
    plain.CommentColor = plain.ConstColor = plain.ReserveColor = plain.FontColor;
    plain.CommentBkColor = plain.ConstBkColor = plain.ReserveBkColor = plain.Color;
    txtLog->ApplyEditorOption(plain, QStringList());
    txtLog->setBraceMatching(QsciScintilla::NoBraceMatch);
    txtLog->setReadOnly(true);
    txtLog->setMarginWidth(1, 14);
    txtLog->setMarginSensitivity(1, false);
    txtLog->markerDefine(QsciScintilla::RightTriangle, kErrorMarker);
    txtLog->setMarkerBackgroundColor(QColor(0xd0, 0x20, 0x20), kErrorMarker);
    txtLog->setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kErrorMarker);

    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    FDBCombo->Start(AOwner);
    if (!Option.ScrExecDir.isEmpty())
        SetFolder(Option.ScrExecDir);
    else
        SetFolder(DocumentDir.isEmpty() ? QDir::homePath() : DocumentDir);
    updateActions();
}

TfrmExecScript::~TfrmExecScript()
{
    scriptWindows().removeAll(this);
    leaveSchema();
    FDBCombo->WindowClosing();
}

TfrmExecScript *TfrmExecScript::ShowWindow(TfrmObject *AOwner)
{
    return AOwner ? new TfrmExecScript(AOwner) : nullptr;
}

void KvRegisterScriptWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actViewScript"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        TfrmExecScript::ShowWindow(Owner);
    });
}

// ---------------------------------------------------------------------------------------------
// Connection and schema

void TfrmExecScript::cmbDBNameChange()
{
    if (!FDBCombo->ShowsOther())
        return;
    // The connection left gets its schema back; the one chosen takes the window's.
    leaveSchema();
    FDBCombo->Select();
    if (IsActiveChild())
        enterSchema();
}

void TfrmExecScript::ActiveChildChanged(bool Active)
{
    if (Active)
        enterSchema();
    else
        leaveSchema();
}

void TfrmExecScript::enterSchema()
{
    leaveSchema();
    TkvConnection *c = FOwner ? FOwner->dbsMain : nullptr;
    if (!c || !c->Connected())
        return;
    // The window made active may hear of it before the one it replaces: that one gives the
    // connection its schema and path back first, so neither is taken for the session's own.
    for (TfrmExecScript *other : std::as_const(scriptWindows()))
        if (other != this && other->FSchemaConnection == c)
            other->leaveSchema();
    const QString schema = cmbSchema->currentText().trimmed();
    try {
        FActiveSchema = schemaScope(schema);
        L_sOpenSchema = c->Param(QStringLiteral("MetaDefSchema"));
        FSchemaConnection = c;
        if (!schema.isEmpty())
            c->SetParam(QStringLiteral("MetaDefSchema"), schemaName(schema));
    } catch (const EkvDBError &) {
        // A schema that cannot be switched to leaves the session as it is (the run says why).
    }
}

void TfrmExecScript::leaveSchema()
{
    if (!FSchemaConnection)
        return;
    FSchemaConnection->SetParam(QStringLiteral("MetaDefSchema"), L_sOpenSchema);
    FSchemaConnection = nullptr;
    endSchemaScope(std::move(FActiveSchema)); // puts the session's search_path back; a failure is ignored
}

void TfrmExecScript::bindOwner(TfrmObject *Form)
{
    if (!Form->dbsMain)
        return;
    FDBCombo->BindQueryAndTitle(qryExec, kCaption);
    // The schema the session works in now: the run's schema unless the user picks another.
    QString schema;
    try {
        TkvSavepoint guard(Form->dbsMain);
        qryExec->SetParamCreate(false);
        // The schema of the session as the user left it.
        qryExec->SetUserText(true);
        qryExec->SetSQL(QStringLiteral("SELECT pg_catalog.current_schema() AS SchemaName"));
        qryExec->Open();
        if (!qryExec->IsEmpty())
            schema = qryExec->AsString(0);
        qryExec->Close();
        qryExec->SetUserText(false);
        guard.End();
    } catch (const EkvDBError &) {
        qryExec->SetUserText(false);
        schema = Form->LogonSchema();
    }
    FSessionSchema = schema;
    cmbSchema->clear();
    cmbSchema->setEditText(schema);
}

QString TfrmExecScript::schemaName(const QString &Text) const
{
    if (Text.isEmpty() || Text == FSessionSchema || cmbSchema->findText(Text) >= 0)
        return Text;
    return KvTypedName(Text);
}

void TfrmExecScript::fillSchemas()
{
    if (!FOwner)
        return;
    const QString text = cmbSchema->currentText();
    QStringList names;
    FOwner->GetSchemaInfo(names, false);
    cmbSchema->clear();
    cmbSchema->addItems(names);
    cmbSchema->setEditText(text);
}

void TfrmExecScript::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// ---------------------------------------------------------------------------------------------
// The queue

QStringList TfrmExecScript::Queue() const
{
    QStringList q;
    for (int i = 0; i < lstScript->count(); ++i)
        q << lstScript->item(i)->text();
    return q;
}

void TfrmExecScript::AddFiles(QStringList FileNames)
{
    KvSortFileNames(FileNames);
    for (const QString &f : FileNames)
        lstScript->addItem(QDir::toNativeSeparators(QFileInfo(f).absoluteFilePath()));
    updateActions();
}

void TfrmExecScript::actSelectExecute()
{
    QStringList files;
    for (const QModelIndex &i : lstFile->selectionModel()->selectedRows(0))
        if (!FFileModel->isDir(i))
            files << FFileModel->filePath(i);
    if (!files.isEmpty())
        AddFiles(files);
}

void TfrmExecScript::moveItem(int Delta)
{
    const QList<QListWidgetItem *> selected = lstScript->selectedItems();
    if (selected.size() > 1) {
        ShowMsg(MsgOneRow, MB_ICONWARNING);
        return;
    }
    if (selected.isEmpty())
        return;
    const int row = lstScript->row(selected.first());
    const int to = row + Delta;
    if (to < 0 || to >= lstScript->count())
        return;
    QListWidgetItem *item = lstScript->takeItem(row);
    lstScript->insertItem(to, item);
    lstScript->clearSelection();
    lstScript->setCurrentItem(item);
    item->setSelected(true);
}

void TfrmExecScript::actUpExecute()
{
    moveItem(-1);
}

void TfrmExecScript::actDownExecute()
{
    moveItem(1);
}

void TfrmExecScript::actDeleteExecute()
{
    for (int i = lstScript->count() - 1; i >= 0; --i)
        if (lstScript->item(i)->isSelected())
            delete lstScript->takeItem(i);
    updateActions();
}

void TfrmExecScript::openQueueFiles()
{
    for (QListWidgetItem *item : lstScript->selectedItems())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(item->text())));
}

void TfrmExecScript::updateActions()
{
    const int selected = int(lstScript->selectedItems().size());
    actExec->setEnabled(lstScript->count() > 0);
    actUp->setEnabled(selected == 1);
    actDown->setEnabled(selected == 1);
    actDelete->setEnabled(selected > 0);
    actSelect->setEnabled(lstFile->selectionModel() && lstFile->selectionModel()->hasSelection());
}

void TfrmExecScript::SetFolder(const QString &Folder)
{
    const QFileInfo info(QDir::fromNativeSeparators(Folder.trimmed()));
    if (Folder.trimmed().isEmpty() || !info.isDir())
        return;
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    lstFile->setRootIndex(FFileModel->setRootPath(path));
    // The combo lists the folder and the folders above it.
    cmbFolder->clear();
    QDir d(path);
    QStringList chain{QDir::toNativeSeparators(path)};
    while (d.cdUp())
        chain << QDir::toNativeSeparators(d.absolutePath());
    cmbFolder->addItems(chain);
    cmbFolder->setCurrentIndex(0);
    updateActions();
}

QString TfrmExecScript::Folder() const
{
    return cmbFolder->count() ? cmbFolder->itemText(0) : QString();
}

// ---------------------------------------------------------------------------------------------
// The run

void TfrmExecScript::addLog(const QString &Line, bool ErrorMark)
{
    // Lines are gathered and handed to the editor in batches: appending to it line by line would
    // cost more than running the statements.
    if (ErrorMark)
        FLogMarks << int(FLogBuffer.size());
    FLogBuffer << Line;
    if (!FLogTimer.isValid())
        FLogTimer.start();
    if (FLogTimer.elapsed() >= 250)
        flushLog();
}

void TfrmExecScript::flushLog()
{
    FLogTimer.restart();
    if (FLogBuffer.isEmpty())
        return;
    // The editor's text ends with a line break, so its last line is the empty one new text joins.
    const int first = txtLog->lines() - 1;
    txtLog->append(FLogBuffer.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    for (int m : FLogMarks)
        txtLog->markerAdd(first + m, kErrorMarker);
    FLogBuffer.clear();
    FLogMarks.clear();
    txtLog->setCursorPosition(txtLog->lines() - 1, 0);
    txtLog->ensureLineVisible(txtLog->lines() - 1);
}

QList<int> TfrmExecScript::ErrorLines() const
{
    QList<int> lines;
    for (int i = 0; i < txtLog->lines(); ++i)
        if (txtLog->markersAtLine(i) & (1u << kErrorMarker))
            lines << i;
    return lines;
}

void TfrmExecScript::actExecExecute()
{
    if (lstScript->count() == 0 || !FOwner || !FOwner->dbsMain)
        return;
    const TkvOptionList options{{OptCompDel, &Option.ScriptCompDel}, {OptErrStop, &Option.ScriptErrStop}};
    if (AskWithOptions(MsgAskRun, MB_YESNO | MB_ICONQUESTION, options) != IDYES)
        return;
    TfrmMain *m = mainWindow();
    QString failure; // what ended the run early (a file, the schema), shown after it
    {
        TkvWaitCursor wait(Qt::BusyCursor);
        FErrorCount = 0;
        FLogBuffer.clear();
        FLogMarks.clear();
        txtLog->clear();
        txtLog->markerDeleteAll(kErrorMarker);
        for (int k = 0; k < lstScript->count(); ++k)
            lstScript->item(k)->setData(kSuccessRole, false);
        // Escape before every line; the event queue visited at most every 200 ms, since each
        // visit repaints the window (the log above all), which for a script of many short
        // statements cost more than a tenth of the run at a visit every 40 ms. A statement that
        // runs long is cancelled by the connection's own wait, and that Escape stops the run
        // before the next line.
        KvEscapeWatch escape(200);
        QListWidgetItem *running = nullptr; // the file being run
        // A block the last run left open goes on in this run, as it does on the session.
        if (FBlock != TScriptBlock::None && (FBlockForm != FOwner || !ownBlockOpen()))
            FBlock = TScriptBlock::None;
        restorePendingPath();
        try {
            FRunSchema = schemaScope(cmbSchema->currentText().trimmed());
            bool stop = false;
            for (int k = 0; k < lstScript->count() && !stop; ++k) {
                QListWidgetItem *item = lstScript->item(k);
                const QString path = QDir::fromNativeSeparators(item->text());
                QString text;
                TkvTextEncoding read;
                // A file not valid in the options' encoding runs only as the user chooses.
                if (KvOpenTextFile(path, text, read, GetTextEncoding()) != TkvOpenResult::Read)
                    throw EkvDBError(QStringLiteral("ファイルを読み込めませんでした。\n") + item->text());
                FStatement.clear();
                running = item;
                item->setData(kSuccessRole, true);
                addLog(QString());
                addLog(QStringLiteral("スクリプト実行 [ ") + item->text() + QStringLiteral(" ]"));
                txtLog->setFocus();
                if (m)
                    m->SetLoopMessage(k + 1, lstScript->count());
                text.remove(QLatin1Char('\r'));
                const QStringList lines = text.split(QLatin1Char('\n'));
                for (const QString &line : lines) {
                    if (escape.pressed()) {
                        // The file did not run to its end: it is no success.
                        item->setData(kSuccessRole, false);
                        stop = true;
                        break;
                    }
                    if (!isSeparatorLine(line)) {
                        FStatement << line;
                        continue;
                    }
                    bool blockControl = false;
                    const bool go = RunScriptStatement(k, nullptr, &blockControl);
                    // The script's COMMIT or ROLLBACK may have taken the schema set for the run or
                    // the window with the block it was set in.
                    if (go && blockControl && !sessionFailed(FOwner->dbsMain))
                        renewSchemas();
                    if (!go) {
                        stop = true;
                        break;
                    }
                }
                if (!stop && !RunScriptStatement(k))
                    stop = true;
                running = nullptr;
            }
            // A block the script left unended inside one opened elsewhere: kept whole, or
            // undone when it failed, so that the enclosing block goes on.
            if (FBlock == TScriptBlock::Nested)
                endNestedBlock(sessionFailed(FOwner->dbsMain));
        } catch (const EkvDBError &e) {
            // The file that was running when the run broke off did not run to its end.
            if (running)
                running->setData(kSuccessRole, false);
            failure = e.text();
            ++FErrorCount;
            addLog(LogError, true);
            for (const QString &l : failure.split(QLatin1Char('\n')))
                addLog(l);
        }
        if (FBlock == TScriptBlock::Nested) {
            try {
                endNestedBlock(FOwner && sessionFailed(FOwner->dbsMain));
            } catch (const EkvDBError &) {
                // The enclosing block is in error: its own end undoes it.
            }
        }
        endSchemaScope(std::move(FRunSchema));
        if (ownBlockOpen())
            addLog(LogBlockOpen);
        FStatement.clear();
        flushLog();
    }
    if (m)
        m->SetDefMessage();
    if (!failure.isEmpty())
        ShowMsg(failure, MB_ICONERROR);
    // Only the files that ran to their end without an error leave the queue.
    if (Option.ScriptCompDel)
        for (int k = lstScript->count() - 1; k >= 0; --k)
            if (lstScript->item(k)->data(kSuccessRole).toBool())
                delete lstScript->takeItem(k);
    updateActions();
    Option.ScrExecDir = Folder();
    QString done = MsgDone;
    if (FErrorCount > 0)
        done += QStringLiteral("\r\n( ") + QString::number(FErrorCount) + QStringLiteral("個のエラーが発生しました )");
    if (ownBlockOpen())
        done += QStringLiteral("\r\n") + MsgBlockOpen;
    ShowMsg(done, MB_ICONINFORMATION);
}

bool TfrmExecScript::ownBlockOpen() const
{
    if (FBlock != TScriptBlock::Own || !FBlockForm || !FBlockForm->dbsMain)
        return false;
    TkvConnection *c = FBlockForm->dbsMain;
    return c->Connected() && c->InTransaction() && c->Session() == FBlockSession && KvBlocksEnded(c) == FBlockEnds;
}

void TfrmExecScript::noteOwnBlock(TkvConnection *Connection)
{
    FBlockSession = Connection->Session();
    FBlockEnds = KvBlocksEnded(Connection);
}

void TfrmExecScript::beginNestedBlock()
{
    FOwner->dbsMain->RunOwn(QStringLiteral("SAVEPOINT %1").arg(kBlockSavepoint).toUtf8());
    FBlock = TScriptBlock::Nested;
    FBlockForm = FOwner;
}

void TfrmExecScript::endNestedBlock(bool Undo)
{
    FBlock = TScriptBlock::None;
    TkvConnection *c = FBlockForm ? FBlockForm->dbsMain : nullptr;
    if (!c || !c->Connected() || !c->InTransaction())
        return;
    if (Undo) {
        c->RunOwn(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(kBlockSavepoint).toUtf8());
        c->NoteCatalogChange(); // what was undone may have been a definition
    }
    c->RunOwn(QStringLiteral("RELEASE SAVEPOINT %1").arg(kBlockSavepoint).toUtf8());
}

void TfrmExecScript::restorePendingPath()
{
    if (FPendingPaths.empty() || ownBlockOpen())
        return;
    // Latest first: each puts back what it found.
    while (!FPendingPaths.empty())
        FPendingPaths.pop_back();
}

bool TfrmExecScript::askEndBlock()
{
    TfrmMain *m = mainWindow();
    if (ownBlockOpen() && m) {
        const int answer = ShowMsg(MsgAskEndBlock, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;
        // The main window's own commands end it, on the connection that holds it: the status
        // text says so, and a COMMIT the server answers with ROLLBACK is told.
        m->SelectConnection(FBlockForm);
        FBlock = TScriptBlock::None;
        if (answer == IDYES)
            m->actDBCommitExecute();
        else
            m->actDBRollbackExecute();
    }
    restorePendingPath();
    return true;
}

bool TfrmExecScript::RunScriptStatement(int Item, TkvStatementKind *Kind, bool *BlockControl)
{
    if (Kind)
        *Kind = skUnknown;
    if (BlockControl)
        *BlockControl = false;
    QStringList lines = std::move(FStatement);
    FStatement.clear();
    CleanStatement(lines);
    const QString text = lines.join(QLatin1Char('\n'));
    if (text.trimmed().isEmpty())
        return true;
    const TkvStatementKind kind = ClassifyStatement(text);
    if (Kind)
        *Kind = kind;
    if (BlockControl)
        *BlockControl = IsTransactionControl(text);
    TkvConnection *c = FOwner ? FOwner->dbsMain : nullptr;
    if (!c)
        throw EkvDBError(QStringLiteral("データベースに接続されていません。"));
    // A failure: logged with the statement and the reason, counted; the run goes on unless asked
    // to stop at the first error.
    const auto failed = [&](const QStringList &Reason) {
        addLog(LogError, true);
        if (QListWidgetItem *item = lstScript->item(Item))
            item->setData(kSuccessRole, false);
        ++FErrorCount;
        if (lines.size() <= 4) {
            for (const QString &l : lines)
                addLog(l);
        } else {
            for (int i = 0; i < 3; ++i)
                addLog(lines[i]);
            addLog(LogElided);
            addLog(lines.last());
        }
        for (const QString &l : Reason)
            if (!l.isEmpty())
                addLog(l);
        return !Option.ScriptErrStop;
    };
    // A query is no script statement: it is not sent, and counts as an error.
    if (kind == skSelect || kind == skSelectForUpdate)
        return failed({LogNoSelect});
    // Each statement that opens or ends a transaction block runs alone, and the statements between
    // them together, so each runs under the path that stands for it. The text stops at the first
    // part that fails, as the server stops a text at its first error.
    QStringList reason; // what stopped the text
    QStringList notes;  // a block the script meant to commit, rolled back instead
    bool control = false; // the part run last was transaction control
    bool renewed = false; // ... and the schemas were set again after it
    const auto runPart = [&](const QString &Part) {
        renewed = false;
        const TkvStatementKind partKind = ClassifyStatement(Part);
        const bool wasIn = c->InTransaction();
        const bool failedBefore = sessionFailed(c);
        const bool commits = commitsBlock(Part, partKind);
        // The end of a failed block of the script's inside a block opened elsewhere: the server
        // would roll back that whole block, the work before the script's BEGIN with it. The
        // script's block alone is undone, and the enclosing block goes on.
        if (FBlock == TScriptBlock::Nested && failedBefore && commits) {
            endNestedBlock(true);
            if (chainsBlock(Part))
                beginNestedBlock();
            notes << LogBlockRolledBack;
            return;
        }
        // A block the statement opens keeps, for its ROLLBACK, the path the session had when it
        // began, and the user may end it anywhere once the script leaves it open: the schema set
        // for the session by the run and the window is put back before it begins, and set again
        // once it is open for that block alone, whose end, COMMIT or ROLLBACK, then takes it away.
        const bool opensBlock = !wasIn && FBlock == TScriptBlock::None && partKind == skStartTransaction;
        if (opensBlock) {
            // The run's first: it was set over the window's.
            if (FRunSchema)
                FRunSchema->PutBack();
            if (FActiveSchema)
                FActiveSchema->PutBack();
        }
        try {
            // Inside a transaction block opened elsewhere the statement gets a savepoint of its
            // own: its failure undoes it alone, and the statements after it (and what went before)
            // can still commit. Inside a block of the script's it runs as the server runs it: a
            // failure aborts the block, which then ends as a whole.
            std::unique_ptr<TkvSavepoint> guard;
            if (wasIn && FBlock == TScriptBlock::None && TakesRunSavepoint(Part, partKind))
                guard = std::make_unique<TkvSavepoint>(c);
            c->ExecUserText(Part);
            if (guard)
                guard->End();
        } catch (const EkvDBError &e) {
            reason = e.text().split(QLatin1Char('\n'));
            if (reason.isEmpty())
                reason << QString();
        }
        const bool raised = !reason.isEmpty();
        const bool nowIn = c->Connected() && c->InTransaction();
        bool rolledBack = false; // the statement meant to commit the script's block, which was rolled back
        switch (FBlock) {
        case TScriptBlock::None:
            if (!wasIn && nowIn) {
                FBlock = TScriptBlock::Own;
                FBlockForm = FOwner;
                // Logging off and leaving the program close the connection window: the block is
                // asked about before that window's own questions.
                FOwner->installEventFilter(this);
            } else if (wasIn && nowIn && !raised && partKind == skStartTransaction && !sessionFailed(c)) {
                beginNestedBlock();
            }
            break;
        case TScriptBlock::Own:
            rolledBack = commits && (failedBefore || raised);
            if (!nowIn)
                FBlock = TScriptBlock::None;
            break;
        case TScriptBlock::Nested:
            // The script ended the enclosing block itself (its COMMIT or ROLLBACK as written).
            if (!nowIn || ((commits || partKind == skRollback) && !raised))
                FBlock = TScriptBlock::None;
            break;
        }
        // A block the script's statements ran in (one its COMMIT AND CHAIN began too) is its own.
        if (FBlock == TScriptBlock::Own && nowIn)
            noteOwnBlock(c);
        // The script's statements go on under the schema of the run; one that cannot be set again
        // stops the run.
        renewed = opensBlock && c->Connected();
        if (renewed)
            renewSchemas();
        // With explicit transactions the session is never without one: a block the script ended
        // is followed by a new one, as the commit and rollback commands do.
        if (!Option.UpdateToCommit && c->Connected() && !c->InTransaction()) {
            try {
                c->Exec(QStringLiteral("BEGIN"));
            } catch (const EkvDBError &e) {
                reason << e.text().split(QLatin1Char('\n'));
            }
        }
        if (rolledBack && raised)
            reason << LogBlockEnded;
        else if (rolledBack)
            notes << LogBlockRolledBack;
    };
    const QStringList parts = blockParts(text);
    for (qsizetype p = 0; p < parts.size() && reason.isEmpty(); ++p) {
        // After a block's end (or a rollback to a savepoint) the statements go on under the
        // schema set again, for the session or for the block that stands.
        if (control && !renewed && c->Connected() && !sessionFailed(c))
            renewSchemas();
        runPart(parts[p]);
        control = IsTransactionControl(parts[p]);
    }
    if (BlockControl)
        *BlockControl = control;
    if (!notes.isEmpty() || !reason.isEmpty())
        return failed(notes + reason);
    addLog(LogOk);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Events and layout

void TfrmExecScript::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FFirstShow) {
        FFirstShow = false;
        for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
            if (b->defaultAction() == actExec || b->defaultAction() == actExit)
                b->setMinimumWidth(78);
    }
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmExecScript::dropEvent(QDropEvent *e)
{
    const QStringList files = KvDroppedFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    AddFiles(files);
}

bool TfrmExecScript::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Close && Watched == FBlockForm.data() && ownBlockOpen()) {
        bool agreed = false;
        KvGuard([&] { agreed = askEndBlock(); });
        if (!agreed) {
            Event->ignore();
            return true;
        }
    }
    if (Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (Watched == lstScript && k->key() == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (Watched == lstScript && enter) {
            openQueueFiles();
            return true;
        }
        if (Watched == lstFile && enter) {
            const QModelIndex i = lstFile->currentIndex();
            if (i.isValid() && FFileModel->isDir(i) && lstFile->selectionModel()->selectedRows().size() == 1)
                SetFolder(FFileModel->filePath(i));
            else
                actSelectExecute();
            return true;
        }
    }
    return TkvForm::eventFilter(Watched, Event);
}

bool TfrmExecScript::FormCloseQuery()
{
    if (TfrmMain *m = mainWindow())
        m->SetStatusText(QString());
    return askEndBlock();
}

void TfrmExecScript::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvMarkSizeStoredIfKept(this);
    if (windowState() == Qt::WindowNoState)
        resize(SettingsRegistry->GetInteger(QStringLiteral("Width"), 898),
               SettingsRegistry->GetInteger(QStringLiteral("Height"), height()));
    const int client = qMax(60, height() - tolCmd->sizeHint().height());
    const int header = qBound(30, SettingsRegistry->GetInteger(QStringLiteral("HeaderHeight"), client / 2), client - 30);
    spl1->setSizes({header, client - header});
    const int list = qMax(30, SettingsRegistry->GetInteger(QStringLiteral("ListWidth"), width() / 2));
    spl2->setSizes({list, qMax(30, width() - list)});
    SettingsRegistry->CloseKey();
}

void TfrmExecScript::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->WriteInteger(QStringLiteral("HeaderHeight"), pnlHeader->height());
    SettingsRegistry->WriteInteger(QStringLiteral("ListWidth"), lstScript->width());
    SettingsRegistry->CloseKey();
}
