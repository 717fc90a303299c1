#include "fconst.h"

#include "findex_ddl.h"

#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvscript_names.h"
#include "kvsession_scope.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvwait.h"
#include "rstorage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// pg_constraint.confdelsetcols: ON DELETE SET NULL / SET DEFAULT of some of the key's columns.
constexpr int kFkSetColumnsVersion = 150000;

const char16_t *const kActionCaptions[] = {u"何もしない(NO ACTION)", u"遅延不可(RESTRICT)", u"連鎖(CASCADE)", u"NULL(SET NULL)",
                                           u"初期値(SET DEFAULT)"};

QStringList listTexts(const QListWidget *List)
{
    QStringList t;
    for (int i = 0; i < List->count(); ++i)
        t << List->item(i)->text();
    return t;
}

QStringList splitLines(const QString &Text)
{
    return Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void KvRegisterConstWindow()
{
    KvRegisterObjectKind(
        otConstraint,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmConst::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmConst>(Owner, Request); });
}

TfrmConst *TfrmConst::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    return OpenWindow<TfrmConst>(Owner, Request, Request.Id(), omDefine);
}

QStringList TfrmConst::GetStorageScript(TfrmObject *Owner, const QString &Schema, const QString &ObjectName,
                                        const QString &TblName, TSourceMode Mode)
{
    TkvObjectRequest r;
    r.ObjectType = otConstraint;
    r.Schema = Schema;
    r.ObjectName = ObjectName;
    r.TableName = TblName;
    // Built invisibly; Mode only decides whether the options want storage clauses.
    std::unique_ptr<TfrmConst> w(new TfrmConst(Owner, r, smText));
    if (!w->LoadAll())
        return {};
    TkvConstraintModel m;
    m.Kind = w->ConstKind();
    QStringList storage;
    w->fraStorage->GetSourceCreate(storage, Mode);
    if (!storage.isEmpty())
        m.Tablespace = w->fraStorage->cmbTBS->currentText().trimmed();
    return KvConstraintStorageScript(m);
}

TfrmConst::TfrmConst(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, Request.Id(), QStringLiteral("CONSTRAINT"), QStringLiteral("CONST"), Mode),
      FDBVer(AOwner ? AOwner->DBVer : 0)
{
    setObjectName(QStringLiteral("frmConst"));
    resize(714, 406);
    // The window's menu, in the main menu bar while the window is active.
    CreateFormMenu(QStringLiteral("CONSTRAINT(&O)"), {actCompile, actDelete});

    cmbTableName = AddNameBar(AOwner, {.SchemaWidth = 100, .NameWidth = 140, .TableWidth = 140, .LowerCase = false}).Table;
    if (Request.ObjectName.isEmpty() && Mode == smShow) {
        // A new constraint's name and table are typed in lower case.
        txtName->SetCharCase(ecLowerCase);
        cmbSchema->SetCharCase(ecLowerCase);
    }

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    auto *def = PageLayout(tabDefine);
    pnlObj = new QWidget(tabDefine);
    pnlObj->setObjectName(QStringLiteral("pnlObj"));
    auto *objRow = new QHBoxLayout(pnlObj);
    objRow->setContentsMargins(0, 0, 0, 0);
    objRow->addWidget(new QLabel(QStringLiteral("タイプ"), pnlObj));
    cmbConstType = new TkvComboBox(pnlObj);
    cmbConstType->setObjectName(QStringLiteral("cmbConstType"));
    for (int i = 0; i < 5; ++i)
        cmbConstType->addItem(KvConstKindText(i));
    objRow->addWidget(cmbConstType);
    objRow->addStretch(1);
    def->addWidget(pnlObj);

    pagType = new QStackedWidget(tabDefine);
    pagType->setObjectName(QStringLiteral("pagType"));
    auto page = [this](const char *name) {
        auto *p = new QWidget;
        p->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        pagType->addWidget(p);
        return p;
    };
    tabPrimary = page("tabPrimary");
    tabUnique = page("tabUnique");
    tabForeign = page("tabForeign");
    tabCheck = page("tabCheck");
    tabExclude = page("tabExclude");
    def->addWidget(pagType, 1);

    // Column picker: lives on the PRIMARY KEY or UNIQUE page, whichever is shown.
    pnlIndex = new QWidget(tabPrimary);
    pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
    auto *grid = new QHBoxLayout(pnlIndex);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("インデックスの列"), pnlIndex));
    lstIdxCol = new TkvListBox(pnlIndex);
    lstIdxCol->setObjectName(QStringLiteral("lstIdxCol"));
    lstIdxCol->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(lstIdxCol);
    grid->addLayout(left, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    auto button = [this, buttons](const char *name, const QString &hint, const QString &text, int image) {
        auto *b = new QToolButton(pnlIndex);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        if (IkvMainWindow *main = KvMainWindow())
            b->setIcon(main->ImageIcon(image));
        buttons->addWidget(b);
        return b;
    };
    btnInsAll = button("btnInsAll", QStringLiteral("全て追加"), QStringLiteral("≪"), 31);
    btnIns = button("btnIns", QStringLiteral("追加"), QStringLiteral("<"), 32);
    btnDel = button("btnDel", QStringLiteral("削除"), QStringLiteral(">"), 33);
    btnDelAll = button("btnDelAll", QStringLiteral("全て削除"), QStringLiteral("≫"), 34);
    buttons->addStretch(1);
    grid->addLayout(buttons);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("テーブルの列"), pnlIndex));
    lstTabCol = new TkvListBox(pnlIndex);
    lstTabCol->setObjectName(QStringLiteral("lstTabCol"));
    lstTabCol->setSelectionMode(QAbstractItemView::ExtendedSelection);
    right->addWidget(lstTabCol);
    grid->addLayout(right, 1);
    qobject_cast<QVBoxLayout *>(tabPrimary->layout())->addWidget(pnlIndex);

    // CHECK.
    txtCheck = new TkvMemo(tabCheck);
    txtCheck->setObjectName(QStringLiteral("txtCheck"));
    qobject_cast<QVBoxLayout *>(tabCheck->layout())->addWidget(txtCheck);

    // FOREIGN KEY.
    {
        auto *l = qobject_cast<QVBoxLayout *>(tabForeign->layout());
        auto *row = new QHBoxLayout;
        auto combo = [this, row](const char *name, const QString &label) {
            row->addWidget(new QLabel(label, tabForeign));
            auto *c = new TkvComboBox(tabForeign);
            c->setObjectName(QLatin1String(name));
            c->setEditable(true);
            c->setMinimumWidth(120);
            row->addWidget(c, 1);
            return c;
        };
        cmbRefSchema = combo("cmbRefSchema", QStringLiteral("スキーマ"));
        cmbRefTable = combo("cmbRefTable", QStringLiteral("テーブル"));
        cmbRefIndex = combo("cmbRefIndex", QStringLiteral("インデックス"));
        l->addLayout(row);
        auto *body = new QHBoxLayout;
        auto *actions = new QVBoxLayout;
        auto group = [this, actions](const char *name, const QString &title, QButtonGroup *&buttons) {
            auto *g = new QGroupBox(title, tabForeign);
            g->setObjectName(QLatin1String(name));
            auto *gl = new QVBoxLayout(g);
            buttons = new QButtonGroup(g);
            for (int i = 0; i < 5; ++i) {
                auto *r = new QRadioButton(QString::fromUtf16(kActionCaptions[i]), g);
                buttons->addButton(r, i);
                gl->addWidget(r);
            }
            buttons->button(0)->setChecked(true);
            actions->addWidget(g);
            return g;
        };
        rdoDeleteAction = group("rdoDeleteAction", QStringLiteral("削除時のアクション"), grpDelete);
        rdoUpdateAction = group("rdoUpdateAction", QStringLiteral("更新時のアクション"), grpUpdate);
        body->addLayout(actions);
        grdForeign = new TkvStringGrid(tabForeign);
        grdForeign->setObjectName(QStringLiteral("grdForeign"));
        grdForeign->SetColCount(2);
        grdForeign->SetRowCount(2);
        grdForeign->SetHeader({QStringLiteral("参照先項目名"), QStringLiteral("テーブル項目名")});
        grdForeign->setColumnWidth(0, 200);
        grdForeign->setColumnWidth(1, 200);
        grdForeign->SetGridMode(geAccess);
        grdForeign->SetEditStyles(1, geDropList);
        body->addWidget(grdForeign, 1);
        l->addLayout(body, 1);
    }

    // EXCLUDE.
    {
        auto *l = qobject_cast<QVBoxLayout *>(tabExclude->layout());
        pnlExclude = new QWidget(tabExclude);
        pnlExclude->setObjectName(QStringLiteral("pnlExclude"));
        auto *row = new QHBoxLayout(pnlExclude);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("アクセスメソッド"), pnlExclude));
        cmbAccessMethod = new TkvComboBox(pnlExclude);
        cmbAccessMethod->setObjectName(QStringLiteral("cmbAccessMethod"));
        cmbAccessMethod->setMinimumWidth(120);
        row->addWidget(cmbAccessMethod);
        row->addStretch(1);
        l->addWidget(pnlExclude);
        auto *bar = new QHBoxLayout;
        btnGridIns = new QToolButton(tabExclude);
        btnGridIns->setObjectName(QStringLiteral("btnGridIns"));
        btnGridIns->setText(QStringLiteral("追加"));
        btnGridDel = new QToolButton(tabExclude);
        btnGridDel->setObjectName(QStringLiteral("btnGridDel"));
        btnGridDel->setText(QStringLiteral("削除"));
        if (IkvMainWindow *main = KvMainWindow()) {
            btnGridIns->setIcon(main->ImageIcon(39));
            btnGridDel->setIcon(main->ImageIcon(40));
        }
        btnGridIns->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        btnGridDel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(btnGridIns);
        bar->addWidget(btnGridDel);
        bar->addStretch(1);
        l->addLayout(bar);
        grdExclude = new TkvStringGrid(tabExclude);
        grdExclude->setObjectName(QStringLiteral("grdExclude"));
        grdExclude->SetColCount(5);
        grdExclude->SetRowCount(2);
        grdExclude->SetHeader({QStringLiteral("項目名"), QStringLiteral("順序"), QStringLiteral("NULL順序"),
                               QStringLiteral("演算子クラス"), QStringLiteral("演算子")});
        const int widths[] = {120, 58, 91, 169, 132};
        for (int i = 0; i < 5; ++i) {
            grdExclude->setColumnWidth(i, widths[i]);
            grdExclude->SetEditStyles(i, gePickList);
        }
        grdExclude->SetGridMode(geAccess);
        l->addWidget(grdExclude, 1);
    }

    tabStorage = AddPage(QStringLiteral("tabStorage"), QStringLiteral("領域情報"));
    fraStorage = new TfraStorage(this, tabStorage);
    PageLayout(tabStorage)->addWidget(fraStorage);
    fraStorage->pnlStorageType->hide();

    // Commands and edits.
    connect(cmbConstType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            cmbConstTypeChange();
    });
    connect(btnInsAll, &QToolButton::clicked, this, KvGuarded([this] { btnInsAllClick(); }));
    connect(btnIns, &QToolButton::clicked, this, KvGuarded([this] { btnInsClick(); }));
    connect(btnDel, &QToolButton::clicked, this, KvGuarded([this] { btnDelClick(); }));
    connect(btnDelAll, &QToolButton::clicked, this, KvGuarded([this] { btnDelAllClick(); }));
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    connect(btnGridIns, &QToolButton::clicked, this, KvGuarded([this] { btnGridInsClick(); }));
    connect(btnGridDel, &QToolButton::clicked, this, KvGuarded([this] { btnGridDelClick(); }));
    connect(txtCheck, &QsciScintilla::textChanged, this, [this] { MarkModified(); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(grpDelete, &QButtonGroup::idClicked, this, [this] { MarkModified(); });
    connect(grpUpdate, &QButtonGroup::idClicked, this, [this] { MarkModified(); });
    connect(fraStorage->cmbTBS, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
    auto tableLeft = [this] {
        if (FLoading)
            return;
        const QString t = cmbTableName->currentText().trimmed();
        if (!t.isEmpty() && t != FLoadedTable && !cmbSchema->currentText().trimmed().isEmpty()) {
            lstIdxCol->clear();
            LoadTableColumns();
            MarkModified();
        }
    };
    connect(cmbTableName, &QComboBox::activated, this, KvGuarded(tableLeft));
    connect(cmbTableName->lineEdit(), &QLineEdit::editingFinished, this, KvGuarded(tableLeft));
    // Leaving a referenced-key combo offers the next one's choices and rebuilds the grid.
    for (TkvComboBox *c : {cmbRefSchema, cmbRefTable, cmbRefIndex}) {
        auto refLeft = [this, c] {
            if (FLoading)
                return;
            // Leaving the combo as it was (Tab, a click elsewhere) keeps the key's columns.
            if (c->currentText() == c->property("kvActedOn").toString())
                return;
            c->setProperty("kvActedOn", c->currentText());
            if (c == cmbRefSchema && Owner() && !cmbRefSchema->currentText().trimmed().isEmpty()) {
                QStringList tables;
                Owner()->GetObject(tables, cmbRefSchema->currentText().trimmed(), QStringLiteral("TABLE"));
                tables.sort();
                const QString keep = cmbRefTable->currentText();
                cmbRefTable->clear();
                cmbRefTable->addItems(tables);
                cmbRefTable->setCurrentText(keep);
            }
            if (c != cmbRefIndex)
                FillRefIndexes();
            RebuildForeignGrid();
        };
        connect(c, &QComboBox::activated, this, KvGuarded(refLeft));
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, KvGuarded(refLeft));
    }
    connect(cmbAccessMethod, &QComboBox::currentTextChanged, this, [this] {
        if (FLoading)
            return;
        // Order, NULL order and operator class belong to the method: the last row's are emptied.
        const int last = grdExclude->RowCount() - 1;
        for (int c = 1; c <= 3; ++c)
            grdExclude->SetCells(c, last, QString());
        MarkModified();
    });
    grdForeign->OnSetEditText = [this](TkvStringGrid *, int, int, const QString &) { MarkModified(); };
    grdForeign->OnGetPickListitems = [this](int ACol, int ARow, QStringList &Items) {
        if (ACol == 1 && !grdForeign->Cells(0, ARow).isEmpty())
            Items = FTableColumns;
    };
    grdExclude->OnSetEditText = [this](TkvStringGrid *, int, int ARow, const QString &Value) {
        if (FLoading)
            return;
        if (!Value.isEmpty()) {
            if (ARow == grdExclude->RowCount() - 1)
                grdExclude->SetRowCount(grdExclude->RowCount() + 1);
            MarkModified();
        }
    };
    // Order and NULL order belong to btree: with another method their cells are covered and
    // cannot be chosen (the operator class stays, every method has one).
    grdExclude->OnSelectCell = [this](TkvStringGrid *, int ACol, int, bool &CanSelect) {
        if ((ACol == 1 || ACol == 2) && cmbAccessMethod->currentText() != QLatin1String("BTREE"))
            CanSelect = false;
    };
    grdExclude->OnDrawCell = [this](TkvStringGrid *, int ACol, int, QPainter *Painter, const QRect &Rect, bool) {
        if ((ACol == 1 || ACol == 2) && cmbAccessMethod->currentText() != QLatin1String("BTREE"))
            Painter->fillRect(Rect, palette().color(QPalette::Button));
    };
    grdExclude->OnGetPickListitems = [this](int ACol, int, QStringList &Items) {
        const QString method = cmbAccessMethod->currentText();
        switch (ACol) {
        case 0: Items = FTableColumns; break;
        case 1:
            if (method == QLatin1String("BTREE"))
                Items = {QStringLiteral("ASC"), QStringLiteral("DESC")};
            break;
        case 2:
            if (method == QLatin1String("BTREE"))
                Items = {QStringLiteral("FIRST"), QStringLiteral("LAST")};
            break;
        case 3:
            if (Owner() && !method.isEmpty()) {
                TkvQuery *q = Owner()->OpenSQL(QStringLiteral("SELECT OP.opcname FROM pg_opclass OP JOIN pg_am AM ON AM.oid = "
                                                              "OP.opcmethod WHERE AM.amname = :AMNAME ORDER BY 1"),
                                               {method.toLower()});
                for (q->First(); !q->Eof(); q->Next())
                    Items << q->AsString(0);
                q->Close();
            }
            break;
        case 4:
            if (Owner()) {
                TkvQuery *q = Owner()->OpenSQL(QStringLiteral("SELECT DISTINCT oprname FROM pg_operator ORDER BY oprname"));
                for (q->First(); !q->Eof(); q->Next())
                    Items << q->AsString(0);
                q->Close();
            }
            break;
        default: break;
        }
    };

    qryConst = new TkvQuery(this);
    qryTabCol = new TkvQuery(this);
    qryExclude = new TkvQuery(this);
    qrySpaceDef = new TkvQuery(this);
    qryRefIndex = new TkvQuery(this);
    qryIdxCol = new TkvQuery(this);
    qryList = new TkvQuery(this);
    for (TkvQuery *q : {qryConst, qryTabCol, qryExclude, qrySpaceDef, qryRefIndex, qryIdxCol, qryList})
        q->SetReadOnly(true);
    const QString nkey =
        KvServerAtLeast(FDBVer, kvIndexIncludeVersion) ? QStringLiteral("I.indnkeyatts") : QStringLiteral("I.indnatts");
    auto names = [](const QString &keys, const QString &rel) -> QString {
        return QStringLiteral("array_to_string(ARRAY(SELECT A.attname FROM unnest(") + keys +
               QStringLiteral(") WITH ORDINALITY K(n, o) JOIN pg_attribute A ON A.attrelid = ") + rel +
               QStringLiteral(" AND A.attnum = K.n ORDER BY K.o), E'\\n')");
    };
    // One row for this very constraint; a foreign key's referenced index is its own conindid.
    qryConst->SetSQL(
        QStringLiteral("SELECT CO.oid, CO.contype::text, TB.relname, pg_get_expr(CO.conbin, CO.conrelid), RN.nspname, RC.relname, "
                       "(SELECT XN.nspname FROM pg_class XC JOIN pg_namespace XN ON XN.oid = XC.relnamespace WHERE XC.oid = "
                       "CO.conindid), IC.relname, CO.confdeltype::text, CO.confupdtype::text, CO.confmatchtype::text, "
                       // A partitioned table's key in the database's default tablespace names none: the
                       // server refuses the default one by name there.
                       "CASE WHEN TB.relkind = 'p' AND TS.oid IS NULL THEN NULL ELSE "
                       "COALESCE(TS.spcname, (SELECT DT.spcname FROM pg_database DB JOIN pg_tablespace DT ON DT.oid = "
                       "DB.dattablespace WHERE DB.datname = current_database())) END, "
                       "CO.condeferrable, CO.condeferred, NOT CO.convalidated, CO.connoinherit, "
                       "obj_description(CO.oid, 'pg_constraint'), ") +
        names(QStringLiteral("CO.conkey"), QStringLiteral("CO.conrelid")) + QStringLiteral(", ") +
        names(QStringLiteral("CO.confkey"), QStringLiteral("CO.confrelid")) + QStringLiteral(", ") +
        QStringLiteral("CASE WHEN CO.contype IN ('p', 'u', 'x') THEN array_to_string(ARRAY(SELECT A.attname FROM "
                       "unnest(I.indkey::int2[]) WITH ORDINALITY K(n, o) JOIN pg_attribute A ON A.attrelid = I.indrelid "
                       "AND A.attnum = K.n WHERE K.o > ") +
        nkey + QStringLiteral(" ORDER BY K.o), E'\\n') END, ") +
        (KvServerAtLeast(FDBVer, kvNullsNotDistinctVersion)
             ? QStringLiteral("CO.contype IN ('p', 'u') AND COALESCE(I.indnullsnotdistinct, false), ")
             : QStringLiteral("false, ")) +
        QStringLiteral("CASE WHEN CO.contype IN ('p', 'u', 'x') THEN array_to_string(IC.reloptions, E'\\n') END, "
                       "AM.amname, pg_get_expr(I.indpred, I.indrelid), IC.reltablespace, "
                       "obj_description(I.indexrelid, 'pg_class') IS NOT NULL, obj_description(I.indexrelid, 'pg_class'), "
                       "COALESCE(I.indisclustered, false), COALESCE(I.indisreplident, false), ") +
        (KvServerAtLeast(FDBVer, kFkSetColumnsVersion) ? names(QStringLiteral("CO.confdelsetcols"), QStringLiteral("CO.conrelid"))
                                                       : QStringLiteral("NULL::text")) +
        QStringLiteral(" FROM pg_constraint CO JOIN pg_class TB ON TB.oid = CO.conrelid "
                       "JOIN pg_namespace TN ON TN.oid = TB.relnamespace "
                       "LEFT JOIN pg_class RC ON RC.oid = CO.confrelid LEFT JOIN pg_namespace RN ON RN.oid = RC.relnamespace "
                       "LEFT JOIN pg_class IC ON IC.oid = CO.conindid LEFT JOIN pg_index I ON I.indexrelid = CO.conindid "
                       "AND CO.contype IN ('p', 'u', 'x') LEFT JOIN pg_am AM ON AM.oid = IC.relam "
                       "LEFT JOIN pg_tablespace TS ON TS.oid = IC.reltablespace "
                       "WHERE TN.nspname = :SCHEMA AND CO.conname = :CONNAME AND TB.relname = :TBLNAME"));
    // A partitioned table's columns are offered from the server on which it takes keys.
    qryTabCol->SetSQL(QStringLiteral("SELECT A.attname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
                                     "JOIN pg_attribute A ON C.oid = A.attrelid WHERE NOT A.attisdropped AND C.relkind IN ('r'") +
                      (KvServerAtLeast(FDBVer, kvPartitionedKeyVersion) ? QStringLiteral(", 'p'") : QString()) +
                      QStringLiteral(") AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 ORDER BY A.attnum"));
    // The elements of an exclusion constraint, one row per key column of its index.
    qryExclude->SetSQL(QStringLiteral("SELECT pg_get_indexdef(I.indexrelid, K, false), OPC.opcname, "
                                      "(I.indoption[K - 1] & 1) <> 0, (I.indoption[K - 1] & 2) <> 0, OPR.oprname, "
                                      "pg_get_indexdef(I.indexrelid, K, false) IN (SELECT quote_ident(A.attname) FROM "
                                      "pg_attribute A WHERE A.attrelid = I.indrelid AND A.attnum > 0) "
                                      "FROM pg_constraint CO JOIN pg_index I ON I.indexrelid = CO.conindid "
                                      "CROSS JOIN generate_series(1, ") +
                       nkey +
                       QStringLiteral(") K JOIN pg_opclass OPC ON OPC.oid = I.indclass[K - 1] "
                                      "LEFT JOIN pg_operator OPR ON OPR.oid = CO.conexclop[K] WHERE CO.oid = :OID ORDER BY K"));
    qryRefIndex->SetSQL(QStringLiteral("SELECT C.relname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
                                       "JOIN pg_index I ON C.oid = I.indexrelid JOIN pg_am A ON C.relam = A.oid "
                                       "JOIN pg_class C2 ON C2.oid = I.indrelid WHERE I.indisunique AND A.amname IN ('btree', 'hash') "
                                       "AND I.indpred IS NULL AND I.indexprs IS NULL AND N.nspname = :SCHEMANAME "
                                       "AND C2.relname = :TBLNAME ORDER BY 1"));
    // Key columns of an index by name (the index's own names follow its table's).
    qryIdxCol->SetSQL(QStringLiteral("SELECT A.attname FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
                                     "JOIN pg_index I ON I.indexrelid = C.oid CROSS JOIN generate_series(1, ") +
                      nkey +
                      QStringLiteral(") K JOIN pg_attribute A ON A.attrelid = I.indrelid AND A.attnum = I.indkey[K - 1] "
                                     "WHERE N.nspname = :SCHEMA AND C.relname = :IDXNAME ORDER BY K"));
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmConst::~TfrmConst() = default;

int TfrmConst::ConstKind() const
{
    return qMax(0, cmbConstType->currentIndex());
}

QString TfrmConst::TableName() const
{
    return cmbTableName->currentText().trimmed();
}

void TfrmConst::MarkModified()
{
    if (FLoading)
        return;
    SetModified(true);
    UpdateCommands();
}

void TfrmConst::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    SetWindowCaption(IsNew() ? DefineCaption(Owner(), QStringLiteral("CONSTRAINT"), Schema(), QString())
                             : DefineCaption(Owner(), QStringLiteral("CONSTRAINT"), Schema(),
                                             Id().Table + QLatin1Char('.') + ObjectName()));
    pnlName->setEnabled(IsNew());
    pnlObj->setEnabled(IsNew());
    pnlExclude->setEnabled(IsNew());
}

void TfrmConst::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
    actCompile->setEnabled(SourceMode == smShow && Modified());
}

QWidget *TfrmConst::NewObjectFocus() const
{
    return cmbTableName;
}

void TfrmConst::cmbConstTypeChange()
{
    const int kind = ConstKind();
    pagType->setCurrentIndex(kind);
    if (kind == ckPrimary || kind == ckUnique) {
        QWidget *host = kind == ckPrimary ? tabPrimary : tabUnique;
        if (pnlIndex->parentWidget() != host) {
            pnlIndex->setParent(host);
            qobject_cast<QVBoxLayout *>(host->layout())->addWidget(pnlIndex);
            pnlIndex->show();
        }
        if (!FLoading) {
            lstIdxCol->clear();
            LoadTableColumns();
        }
    }
    SetPageVisible(tabStorage, kind == ckPrimary || kind == ckUnique || kind == ckExclude);
    if (kind == ckExclude && IsNew()) {
        FillAccessMethods();
        if (cmbAccessMethod->currentIndex() < 0 && cmbAccessMethod->count() > 0)
            cmbAccessMethod->setCurrentIndex(0);
    }
    if (kind == ckForeign && IsNew() && cmbRefSchema->count() == 0 && Owner()) {
        QStringList schemas;
        Owner()->GetSchemaInfo(schemas, false);
        cmbRefSchema->addItems(schemas);
        cmbRefSchema->setCurrentText(cmbSchema->currentText());
    }
    MarkModified();
}

void TfrmConst::FillAccessMethods()
{
    if (FMethodsFilled || !Owner())
        return;
    FMethodsFilled = true;
    // Index access methods (the catalogue's amtype; the old amgettuple column is gone).
    const QString sql = KvServerAtLeast(FDBVer, kvAccessMethodTypeVersion)
                            ? QStringLiteral("SELECT UPPER(amname) FROM pg_am WHERE amtype = 'i' ORDER BY amname")
                            : QStringLiteral("SELECT UPPER(amname) FROM pg_am WHERE amgettuple <> 0 ORDER BY amname");
    TkvQuery *q = Owner()->OpenSQL(sql);
    QStringList methods;
    for (q->First(); !q->Eof(); q->Next())
        methods << q->AsString(0);
    q->Close();
    const QString keep = cmbAccessMethod->currentText();
    const bool loading = FLoading;
    FLoading = true;
    cmbAccessMethod->clear();
    cmbAccessMethod->addItems(methods);
    if (!keep.isEmpty())
        cmbAccessMethod->setCurrentText(keep);
    FLoading = loading;
}

void TfrmConst::LoadTableColumns()
{
    lstTabCol->clear();
    FTableColumns.clear();
    const QString table = TableName();
    FLoadedTable = table;
    const QString schema = IsNew() ? cmbSchema->currentText().trimmed() : Schema();
    if (table.isEmpty() || schema.isEmpty())
        return;
    qryTabCol->ParamByName(QStringLiteral("SCHEMA")).value = schema;
    qryTabCol->ParamByName(QStringLiteral("TBLNAME")).value = table;
    qryTabCol->Open();
    for (qryTabCol->First(); !qryTabCol->Eof(); qryTabCol->Next())
        FTableColumns << qryTabCol->AsString(0);
    qryTabCol->Close();
    lstTabCol->addItems(FTableColumns);
}

void TfrmConst::FillRefIndexes()
{
    const QString keep = cmbRefIndex->currentText();
    cmbRefIndex->clear();
    if (cmbRefSchema->currentText().isEmpty() || cmbRefTable->currentText().isEmpty())
        return;
    qryRefIndex->ParamByName(QStringLiteral("SCHEMANAME")).value = cmbRefSchema->currentText();
    qryRefIndex->ParamByName(QStringLiteral("TBLNAME")).value = cmbRefTable->currentText();
    qryRefIndex->Open();
    for (qryRefIndex->First(); !qryRefIndex->Eof(); qryRefIndex->Next())
        cmbRefIndex->addItem(qryRefIndex->AsString(0));
    qryRefIndex->Close();
    cmbRefIndex->setCurrentText(keep);
}

void TfrmConst::RebuildForeignGrid()
{
    if (cmbRefSchema->currentText().isEmpty() || cmbRefIndex->currentText().isEmpty())
        return;
    QStringList cols;
    qryIdxCol->ParamByName(QStringLiteral("SCHEMA")).value = cmbRefSchema->currentText();
    qryIdxCol->ParamByName(QStringLiteral("IDXNAME")).value = cmbRefIndex->currentText();
    qryIdxCol->Open();
    for (qryIdxCol->First(); !qryIdxCol->Eof(); qryIdxCol->Next())
        cols << qryIdxCol->AsString(0);
    qryIdxCol->Close();
    grdForeign->Clear();
    grdForeign->SetRowCount(qMax(cols.size(), 1) + 1);
    for (int i = 0; i < cols.size(); ++i) {
        grdForeign->SetCells(0, i + 1, cols[i]);
        grdForeign->SetCells(1, i + 1, QString());
    }
    MarkModified();
}

QStringList TfrmConst::ForeignKeyColumns(int Col) const
{
    QStringList out;
    for (int r = 1; r < grdForeign->RowCount(); ++r)
        if (!grdForeign->Cells(0, r).isEmpty())
            out << grdForeign->Cells(Col, r);
    return out;
}

void TfrmConst::btnInsAllClick()
{
    const QStringList have = listTexts(lstIdxCol);
    for (const QString &c : FTableColumns)
        if (!have.contains(c))
            lstIdxCol->addItem(c);
    MarkModified();
}

void TfrmConst::btnInsClick()
{
    const QStringList have = listTexts(lstIdxCol);
    for (int i = 0; i < lstTabCol->count(); ++i)
        if (lstTabCol->item(i)->isSelected() && !have.contains(lstTabCol->item(i)->text()))
            lstIdxCol->addItem(lstTabCol->item(i)->text());
    MarkModified();
}

void TfrmConst::btnDelClick()
{
    qDeleteAll(lstIdxCol->selectedItems());
    MarkModified();
}

void TfrmConst::btnDelAllClick()
{
    lstIdxCol->clear();
    MarkModified();
}

void TfrmConst::btnGridInsClick()
{
    grdExclude->SetRowCount(grdExclude->RowCount() + 1);
    MarkModified();
}

void TfrmConst::btnGridDelClick()
{
    if (grdExclude->RowCount() > 2)
        grdExclude->DeleteRow(qMax(1, grdExclude->Row()));
    MarkModified();
}

bool TfrmConst::LoadDefinition()
{
    // Script output that names schemas is run elsewhere: the server writes the names in its
    // expressions with their schemas, not as the session's search path lets it leave them out.
    const KvQualifiedNamesScope qualified(SourceMode == smText && KvScriptQualifiesNames() && Owner() ? Owner()->dbsMain
                                                                                                   : nullptr);
    FLoading = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    FKeep = TkvConstraintModel();
    FLoaded = TkvConstraintModel();
    FIndexSchema.clear();
    FIndexName.clear();
    if (!fraStorage->IsInit)
        fraStorage->Init(Schema(), ObjectName());
    if (IsNew()) {
        if (cmbTableName->currentText().isEmpty())
            cmbTableName->setCurrentText(Id().Table);
        if (cmbTableName->count() == 0 && Owner() && SourceMode == smShow) {
            QStringList tables;
            Owner()->GetObject(tables, cmbSchema->currentText(), QStringLiteral("TABLE"));
            tables.sort();
            const QString keep = cmbTableName->currentText();
            cmbTableName->addItems(tables);
            cmbTableName->setCurrentText(keep);
        }
        lstIdxCol->clear();
        LoadTableColumns();
        pagType->setCurrentIndex(ConstKind());
        return true;
    }
    qryConst->ParamByName(QStringLiteral("SCHEMA")).value = Schema();
    qryConst->ParamByName(QStringLiteral("CONNAME")).value = ObjectName();
    qryConst->ParamByName(QStringLiteral("TBLNAME")).value = Id().Table;
    qryConst->Open();
    if (qryConst->IsEmpty()) {
        qryConst->Close();
        return false;
    }
    const quint32 oid = qryConst->AsString(0).toUInt();
    const int kind = KvConstKindOfCode(qryConst->AsString(1));
    cmbTableName->setCurrentText(qryConst->AsString(2));
    TkvConstraintModel &k = FKeep;
    k.Kind = kind;
    k.Deferrable = qryConst->AsString(12) == QLatin1String("t");
    k.InitiallyDeferred = qryConst->AsString(13) == QLatin1String("t");
    k.NotValid = qryConst->AsString(14) == QLatin1String("t");
    k.NoInherit = qryConst->AsString(15) == QLatin1String("t");
    k.HasComment = !qryConst->IsNull(16);
    k.Comment = qryConst->AsString(16);
    k.MatchFull = qryConst->AsString(10) == QLatin1String("f");
    k.Include = splitLines(qryConst->AsString(19));
    k.NullsNotDistinct = qryConst->AsString(20) == QLatin1String("t");
    k.IndexOptions = splitLines(qryConst->AsString(21));
    k.Method = qryConst->AsString(22).toUpper();
    k.Where = qryConst->AsString(23);
    k.IndexHasComment = qryConst->AsString(25) == QLatin1String("t");
    k.IndexComment = qryConst->AsString(26);
    k.IndexClustered = qryConst->AsString(27) == QLatin1String("t");
    k.IndexReplicaIdentity = qryConst->AsString(28) == QLatin1String("t");
    k.DeleteSetColumns = splitLines(qryConst->AsString(29));
    const QString tablespace = qryConst->AsString(11);
    const QStringList keyCols = splitLines(qryConst->AsString(17));
    const QStringList refCols = splitLines(qryConst->AsString(18));
    const QString check = qryConst->AsString(3);
    const QString refSchema = qryConst->AsString(4), refTable = qryConst->AsString(5);
    const QString refIndex = qryConst->AsString(7);
    if (kind == ckPrimary || kind == ckUnique || kind == ckExclude) {
        FIndexSchema = qryConst->AsString(6);
        FIndexName = qryConst->AsString(7);
    }
    const int delAction = KvFkActionOfCode(qryConst->AsString(8)), updAction = KvFkActionOfCode(qryConst->AsString(9));
    qryConst->Close();

    cmbConstType->setCurrentIndex(kind < 0 ? 0 : kind);
    pagType->setCurrentIndex(ConstKind());
    LoadTableColumns();
    lstIdxCol->clear();
    grdForeign->Clear();
    grdForeign->SetRowCount(2);
    grdExclude->Clear();
    grdExclude->SetRowCount(2);
    txtCheck->clear();
    if (kind == ckPrimary || kind == ckUnique || kind == ckExclude)
        fraStorage->cmbTBS->setCurrentText(tablespace);
    switch (kind) {
    case ckCheck:
        txtCheck->setText(check);
        break;
    case ckPrimary:
    case ckUnique:
        lstIdxCol->addItems(keyCols);
        break;
    case ckForeign: {
        cmbRefSchema->clear();
        cmbRefSchema->addItem(refSchema);
        cmbRefSchema->setCurrentText(refSchema);
        cmbRefTable->clear();
        cmbRefTable->addItem(refTable);
        cmbRefTable->setCurrentText(refTable);
        cmbRefIndex->clear();
        cmbRefIndex->addItem(refIndex);
        cmbRefIndex->setCurrentText(refIndex);
        for (TkvComboBox *c : {cmbRefSchema, cmbRefTable, cmbRefIndex})
            c->setProperty("kvActedOn", c->currentText());
        grpDelete->button(delAction)->setChecked(true);
        grpUpdate->button(updAction)->setChecked(true);
        const int n = qMin(keyCols.size(), refCols.size());
        grdForeign->SetRowCount(qMax(n, 1) + 1);
        for (int i = 0; i < n; ++i) {
            grdForeign->SetCells(0, i + 1, refCols[i]);
            grdForeign->SetCells(1, i + 1, keyCols[i]);
        }
        grdForeign->SetCurrentCell(1, 1);
        break;
    }
    case ckExclude: {
        cmbAccessMethod->clear();
        cmbAccessMethod->addItem(k.Method);
        cmbAccessMethod->setCurrentIndex(0);
        qryExclude->ParamByName(QStringLiteral("OID")).value = oid;
        qryExclude->Open();
        qryExclude->FetchAll();
        grdExclude->SetRowCount(qMax(qryExclude->RecordCount(), 1) + 1);
        int row = 1;
        const bool ordered = k.Method == QLatin1String("BTREE");
        for (qryExclude->First(); !qryExclude->Eof(); qryExclude->Next(), ++row) {
            QString element = qryExclude->AsString(0);
            // A plain column shows by its name, as the pick list offers it.
            if (qryExclude->AsString(5) == QLatin1String("t")) {
                for (const QString &c : FTableColumns)
                    if (KvServerQuoted(c) == element || c == element)
                        element = c;
            }
            grdExclude->SetCells(0, row, element);
            const bool desc = qryExclude->AsString(2) == QLatin1String("t");
            const bool nullsFirst = qryExclude->AsString(3) == QLatin1String("t");
            grdExclude->SetCells(1, row, ordered ? (desc ? QStringLiteral("DESC") : QStringLiteral("ASC")) : QString());
            grdExclude->SetCells(2, row, ordered ? (nullsFirst ? QStringLiteral("FIRST") : QStringLiteral("LAST")) : QString());
            grdExclude->SetCells(3, row, qryExclude->AsString(1));
            grdExclude->SetCells(4, row, qryExclude->AsString(4));
        }
        qryExclude->Close();
        break;
    }
    default:
        break;
    }
    // The kind's page and the storage tab.
    cmbConstTypeChange();
    grdForeign->Save();
    grdExclude->Save();
    fraStorage->Save();
    FLoaded = Model();
    FLoaded.Tablespace.clear();
    return true;
}

TkvConstraintModel TfrmConst::Model() const
{
    TkvConstraintModel m = FKeep;
    m.Kind = ConstKind();
    const QString schema = IsNew() ? cmbSchema->currentText().trimmed() : Schema();
    m.TablePrefix = GetSchemaPrefix(schema, Owner() ? Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString());
    m.Table = TableName();
    m.Name = IsNew() ? txtName->text().trimmed() : ObjectName();
    m.NameTyped = IsNew();
    m.Columns = listTexts(lstIdxCol);
    m.Check = txtCheck->text();
    m.RefSchema = cmbRefSchema->currentText().trimmed();
    m.RefTable = cmbRefTable->currentText().trimmed();
    m.RefBare = SourceMode == smText && Owner() && KvSchemaWrittenBare(Owner()->dbsMain, m.RefSchema);
    m.RefColumns = ForeignKeyColumns(0);
    m.FkColumns = ForeignKeyColumns(1);
    m.OnDelete = qMax(0, grpDelete->checkedId());
    m.OnUpdate = qMax(0, grpUpdate->checkedId());
    m.Method = cmbAccessMethod->currentText();
    m.TableColumns = FTableColumns;
    m.Elements.clear();
    for (int r = 1; r < grdExclude->RowCount(); ++r) {
        TkvExcludeElement e;
        e.Element = grdExclude->Cells(0, r);
        if (e.Element.trimmed().isEmpty())
            continue;
        const bool ordered = m.Method == QLatin1String("BTREE");
        e.Order = ordered ? grdExclude->Cells(1, r) : QString();
        e.Nulls = ordered ? grdExclude->Cells(2, r) : QString();
        e.OpClass = grdExclude->Cells(3, r);
        e.Operator = grdExclude->Cells(4, r);
        m.Elements << e;
    }
    m.Tablespace.clear();
    if ((m.Kind == ckPrimary || m.Kind == ckUnique || m.Kind == ckExclude) &&
        ((Option.ShowStorageSource && !IsNew()) || (SourceMode == smText && ScriptOption.Storage)))
        m.Tablespace = fraStorage->cmbTBS->currentText().trimmed();
    return m;
}

QStringList TfrmConst::GetSourceCreate()
{
    TkvWaitCursor wait;
    return KvConstraintAddSource(Model());
}

QStringList TfrmConst::GetDropScript(bool Cascade)
{
    Q_UNUSED(Cascade);
    if (IsNew() || ObjectName().isEmpty())
        return {};
    return KvConstraintDropSource(Schema(), Id().Table, ObjectName());
}

bool TfrmConst::OnlyStorageChanged() const
{
    if (IsNew() || SourceMode != smShow)
        return false;
    TkvConstraintModel now = Model();
    now.Tablespace.clear();
    return now == FLoaded;
}

QStringList TfrmConst::TablespaceMove() const
{
    if (FIndexName.isEmpty() || !fraStorage->cmbTBS->IsChanged())
        return {};
    // An emptied box: back to the database's own tablespace.
    QString target = fraStorage->cmbTBS->currentText().trimmed();
    if (target.isEmpty() && Owner()) {
        TkvQuery *q = Owner()->OpenSQL(QStringLiteral("SELECT T.spcname FROM pg_database D JOIN pg_tablespace T ON T.oid = D.dattablespace "
                                                      "WHERE D.datname = current_database()"));
        target = q->AsString(0);
        q->Close();
    }
    return KvIndexAlterTablespace(KvQuoteName(FIndexSchema) + QLatin1Char('.'), FIndexName, target);
}

bool TfrmConst::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    Q_UNUSED(Target);
    // Another tablespace alone moves the index (nothing else changed: nothing is run): dropping
    // a key would take the foreign keys that refer to it along.
    if (OnlyStorageChanged()) {
        Script << TablespaceMove();
        return true;
    }
    if (!IsNew())
        Script << KvConstraintDropSource(Schema(), Id().Table, ObjectName());
    Script << GetSourceCreate();
    return true;
}

QList<TkvMemo *> TfrmConst::StatementEditors() const
{
    if (ConstKind() == ckCheck)
        return {txtCheck};
    return {};
}

QString TfrmConst::NewObjectTable() const
{
    return TableName();
}

bool TfrmConst::CheckInput()
{
    auto fail = [this](QWidget *w, const QString &text, bool definePage) {
        if (definePage)
            pagObject->setCurrentWidget(tabDefine);
        ShowMsg(text, MB_ICONWARNING);
        w->setFocus();
        return false;
    };
    if (TableName().isEmpty())
        return fail(cmbTableName, QStringLiteral("テーブルを設定して下さい。"), true);
    if (ConstKind() == ckForeign) {
        if (cmbRefSchema->currentText().trimmed().isEmpty())
            return fail(cmbRefSchema, QStringLiteral("スキーマを設定して下さい。"), true);
        if (cmbRefTable->currentText().trimmed().isEmpty())
            return fail(cmbRefTable, QStringLiteral("親テーブルを設定して下さい。"), true);
        if (cmbRefIndex->currentText().trimmed().isEmpty())
            return fail(cmbRefIndex, QStringLiteral("インデックスを設定して下さい。"), true);
        // Each column of the key is one of the table's: a blank or unknown name would only fail
        // on the server, after the constraint was dropped.
        for (int r = 1; r < grdForeign->RowCount(); ++r) {
            if (grdForeign->Cells(0, r).isEmpty())
                continue;
            const QString column = grdForeign->Cells(1, r);
            if (column.trimmed().isEmpty() || (!FTableColumns.isEmpty() && !FTableColumns.contains(column))) {
                grdForeign->SetCurrentCell(1, r);
                return fail(grdForeign, QStringLiteral("テーブル項目名を設定して下さい。"), true);
            }
        }
    }
    if ((ConstKind() == ckPrimary || ConstKind() == ckUnique) && lstIdxCol->count() == 0)
        return fail(lstIdxCol, QStringLiteral("列を指定して下さい。"), true);
    return true;
}

