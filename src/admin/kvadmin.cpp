/*
 * Reads query rows through the connection window into lists of text, and runs a chosen set of
 * revoke statements as one unit. A revoke goes from the question to building the statements for
 * the CASCADE answer, then to running them, reading the list again and telling the user. A
 * database error raised in the unit is kept as a flag and a text, so that the list is already up
 * to date when the failure is shown.
 */
#include "kvadmin.h"

#include "fobject.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"
#include "kvprogram_path.h"
#include "kvsub_msg.h"
#include "kvwait.h"

namespace {
const char16_t *const MsgAskRevoke = u"オブジェクト権限を取り消しますか？";
const char16_t *const MsgRevoked = u"権限を取り消しました。";
const char16_t *const MsgRevokeFailed =
    u"権限の取り消しに失敗しました。取り消しは一つも行われず、全ての権限が元のままです。";
} // namespace

QString KvAdminFailure(const EkvDBError &e)
{
    return KvLossText(e).trimmed();
}

QList<QStringList> KvAdminRows(TfrmObject *Owner, const QString &SQL, const QStringList &Values)
{
    QList<QStringList> rows;
    TkvQuery *q = Owner->OpenSQL(SQL, Values);
    // Closes the query on return and also when reading a row throws, so that the look-up query is
    // not left open for its next use.
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{q};
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList row;
        for (int i = 0; i < q->FieldCount(); ++i)
            row << (q->IsNull(i) ? QString() : q->AsString(i));
        rows << row;
    }
    return rows;
}

bool KvRevokeTogether(TfrmObject *Owner, const std::function<QStringList(bool Cascade)> &Make,
                      const std::function<void()> &Reload, QStringList *Sent)
{
    if (!Owner)
        return false;
    bool cascade = false;
    if (AskWithOptions(QString::fromUtf16(MsgAskRevoke), MB_YESNO | MB_ICONQUESTION,
                       {TkvOptionItem{QStringLiteral("CASCADE オプション"), &cascade}}) != IDYES)
        return false;
    const QStringList statements = Make(cascade);
    // Declared outside the unit so that the handler's results, and the statement that was running,
    // are still there for the message.
    QString failed, error;
    bool refused = false, lost = false;
    {
        TkvWaitCursor wait;
        try {
            // The statements name what they revoke as the program read it, for its own path.
            const KvProgramPathScope path(Owner->dbsMain);
            KvRunTogether(Owner->dbsMain, [&] {
                for (const QString &s : statements) {
                    failed = s;
                    if (Sent)
                        *Sent << s;
                    Owner->ExecuteSQL(s);
                }
                // Past the last statement none is to blame: an error raised while the unit ends is
                // shown without naming one.
                failed.clear();
            });
        } catch (const EkvDBError &e) {
            refused = true;
            lost = e.lostSession != 0;
            error = KvAdminFailure(e);
        }
    }
    // Nothing can be read again from a session the server ended.
    if (!lost)
        Reload();
    if (refused) {
        if (!error.isEmpty())
            ShowMsg(QString::fromUtf16(MsgRevokeFailed) + QStringLiteral("\n\n") + failed + QLatin1Char('\n') + error, MB_ICONERROR);
        return false;
    }
    ShowMsg(QString::fromUtf16(MsgRevoked), MB_ICONINFORMATION);
    return true;
}
