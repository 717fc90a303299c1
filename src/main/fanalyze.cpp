/*
 * Runs ANALYZE through the owner's connection, either on one chosen table or on a list of objects
 * handed in. ShowWindow builds the dialog on the stack and runs it; the constructor settles the
 * mode once in L_bOnly, and FillColumns and btnOkClick branch on it. For a single table, the name
 * and the ticked columns go into one statement after a check that the table exists. For a
 * selection, btnOkClick hands FSelection to KvAnalyzeObjects and moves FSelection and FDone on
 * together, so that the start button can be pressed again after a failure.
 */
#include "fanalyze.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_text.h"
#include "kvwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

int KvAnalyzeObjects(TfrmObject *Form, const QList<TkvObjectRef> &Items, const std::function<void(int Index)> &Deselect,
                     QString *Error)
{
    KvEscapePoll::Begin();
    // The poll must end and the status bar must be restored on every way out, including the early
    // return and an exception of another type, so a destructor does it.
    struct EndPoll {
        ~EndPoll()
        {
            KvEscapePoll::End();
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } endPoll;
    int done = 0;
    for (int i = 0; i < Items.size(); ++i) {
        // Escape is read here between objects. Leaving this way does not touch Error, which only a
        // failure sets.
        if (IsEscapePressed())
            break;
        if (frmMain)
            frmMain->SetLoopMessage(i + 1, Items.size());
        try {
            Form->ExecuteSQL(KvAnalyzeSQL(Items[i].Schema, Items[i].Name));
        } catch (const EkvDBError &e) {
            if (Error)
                *Error = e.text();
            // done equals i here: when the third of five objects fails, 2 is returned, which is
            // also the index of the failed object.
            return done;
        }
        ++done;
        // The index is a position in Items; a caller that passes a shortened list has to add its
        // own offset.
        if (Deselect)
            Deselect(i);
    }
    return done;
}

std::function<void(TfrmAnalyze *)> &TfrmAnalyze::ExecHook()
{
    // The reference lets a test assign the hook; while it is empty, ShowWindow runs the dialog
    // modally.
    static std::function<void(TfrmAnalyze *)> hook;
    return hook;
}

TfrmAnalyze::TfrmAnalyze(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable,
                         const QList<TkvObjectRef> &Selection, const std::function<void(int)> &Deselect)
    : QDialog(frmMain), FOwner(AOwner), L_sSchema(i_sSchema), FSelection(Selection), FDeselect(Deselect)
{
    setWindowTitle(QStringLiteral("統計情報"));
    setObjectName(QStringLiteral("frmAnalyze"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    cmbTableName = new QComboBox(this);
    cmbTableName->setEditable(true);
    chkColumn = new QCheckBox(QStringLiteral("列を指定する"), this);
    lstColumn = new QListWidget(this);
    lstColumn->setEnabled(false);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("統計情報を集計しますか。"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("テーブル"), this), 1, 0);
    grid->addWidget(cmbTableName, 1, 1);
    grid->addWidget(chkColumn, 2, 0, 1, 2);
    grid->addWidget(lstColumn, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(btnOk, &QPushButton::clicked, this, &TfrmAnalyze::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Either argument alone is enough for single-table mode. AOwner is dereferenced just below in
    // that mode, so it must not be null there.
    L_bOnly = !i_sSchema.isEmpty() || !i_sTable.isEmpty();
    if (L_bOnly) {
        QStringList names, mviews;
        AOwner->GetObject(names, L_sSchema, QStringLiteral("TABLE"));
        // Materialized views exist from PostgreSQL 9.3 on, which DBVer holds as 90300.
        if (AOwner->DBVer > 90299) {
            AOwner->GetObject(mviews, L_sSchema, QStringLiteral("MATERIALIZED VIEW"));
            names << mviews;
        }
        cmbTableName->addItems(names);
        cmbTableName->setCurrentIndex(names.isEmpty() ? -1 : 0);
        // A name that is not in the list gives -1. The field is then emptied, so the user has to
        // pick or type a table.
        cmbTableName->setCurrentIndex(cmbTableName->findText(i_sTable, Qt::MatchExactly));
        if (cmbTableName->currentIndex() < 0)
            cmbTableName->setEditText(QString());
    } else {
        // The combo box only shows a placeholder here. Columns belong to one table, so choosing
        // them is locked as well.
        cmbTableName->addItem(QStringLiteral("(複数選択)"));
        cmbTableName->setCurrentIndex(0);
        cmbTableName->setEnabled(false);
        chkColumn->setEnabled(false);
    }
    // Connected after the combo box is filled, so the filling above does not call FillColumns.
    connect(cmbTableName, &QComboBox::currentTextChanged, this, &TfrmAnalyze::FillColumns);
    connect(chkColumn, &QCheckBox::toggled, this, [this](bool on) {
        lstColumn->setEnabled(on);
        FillColumns();
    });
}

void TfrmAnalyze::FillColumns()
{
    // Clearing comes before the checks: an early return leaves an empty list, and a change of
    // table drops the ticks made for the previous one.
    lstColumn->clear();
    if (!L_bOnly || !FOwner || cmbTableName->currentText().isEmpty() || !chkColumn->isChecked())
        return;
    // The pg_class kinds are ordinary tables, views and foreign tables; materialized and
    // partitioned tables are added by server version. Only these constants are joined into the
    // SQL, while schema and table are passed as parameters.
    QString kinds = QStringLiteral("'r', 'v', 'f'");
    if (FOwner->DBVer >= 90300)
        kinds += QStringLiteral(", 'm'");
    if (FOwner->ServerVersion >= kvPartitionedTableVersion)
        kinds += QStringLiteral(", 'p'");
    try {
        // System columns have an attnum below 1, and a dropped column keeps its pg_attribute row,
        // so both are filtered out. The order is that of the table definition.
        TkvQuery *q = FOwner->OpenSQL(QStringLiteral("SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
                                                     " JOIN pg_namespace n ON n.oid = c.relnamespace"
                                                     " WHERE n.nspname = :SCHEMA AND c.relname = :TBLNAME AND c.relkind IN (")
                                          + kinds + QStringLiteral(") AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                                      {L_sSchema, cmbTableName->currentText()});
        for (q->First(); !q->Eof(); q->Next()) {
            auto *item = new QListWidgetItem(q->AsString(0), lstColumn);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state.
            item->setCheckState(Qt::Unchecked);
        }
        FOwner->qryExec->Close();
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONWARNING);
    }
}

void TfrmAnalyze::btnOkClick()
{
    // FOwner is a QPointer and turns null if the owner is destroyed while the dialog exists.
    if (!FOwner)
        return;
    TkvWaitCursor wait;
    if (!L_bOnly) {
        QString error;
        // After a failure the run starts again at the failed object: the indexes handed to
        // FDeselect stay those of the selection the dialog was given.
        const int offset = FDone;
        const int done = KvAnalyzeObjects(FOwner, FSelection, [this, offset](int i) {
            if (FDeselect)
                FDeselect(offset + i);
        }, &error);
        FDone += done;
        if (!error.isEmpty()) {
            // Example: of five objects the third fails, so done is 2, FDone becomes 2 and three
            // objects remain. On the next start index 0 is reported to FDeselect as 2.
            FSelection = FSelection.mid(done);
            ShowMsg(QStringLiteral("統計情報の集計に失敗しました。\r\n") + error, MB_ICONWARNING);
            return;
        }
        ShowMsg(QStringLiteral("統計情報の収集が完了しました。"), MB_ICONINFORMATION);
        accept();
        return;
    }
    const QString table = cmbTableName->currentText();
    if (table.isEmpty()) {
        ShowMsg(QStringLiteral("テーブルを指定してください。"), MB_ICONWARNING);
        return;
    }
    try {
        // The combo box is editable, so the name may be typed and need not come from the list.
        if (!KvAnalyzeTableExists(FOwner, L_sSchema, table)) {
            ShowMsg(QStringLiteral("指定したテーブルは存在しません。"), MB_ICONWARNING);
            return;
        }
        QStringList columns;
        if (chkColumn->isChecked()) {
            for (int i = 0; i < lstColumn->count(); ++i)
                if (lstColumn->item(i)->checkState() == Qt::Checked)
                    columns << lstColumn->item(i)->text();
            // An empty column list is what an unticked box passes on, so a ticked box without any
            // column is refused instead of being treated the same way.
            if (columns.isEmpty()) {
                ShowMsg(QStringLiteral("列を指定してください。"), MB_ICONWARNING);
                return;
            }
        }
        FOwner->ExecuteSQL(KvAnalyzeSQL(L_sSchema, table, columns));
    } catch (const EkvDBError &e) {
        ShowMsg(QStringLiteral("統計情報の集計に失敗しました。\r\n") + e.text(), MB_ICONWARNING);
        return;
    }
    // Unlike the selection mode, the dialog stays open, so another table can be analyzed.
    ShowMsg(QStringLiteral("統計情報の収集が完了しました。"), MB_ICONINFORMATION);
}

void TfrmAnalyze::ShowWindow(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable,
                             const QList<TkvObjectRef> &Selection, const std::function<void(int)> &Deselect)
{
    TfrmAnalyze dlg(AOwner, i_sSchema, i_sTable, Selection, Deselect);
    if (ExecHook())
        ExecHook()(&dlg);
    else
        dlg.exec();
}
