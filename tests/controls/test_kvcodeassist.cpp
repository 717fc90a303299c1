// Code completion end to end: real key events in an editor, the owner window answering 0x8003
// with ShowCodeAssist, catalogue look-ups on the test server, and the popup's filtering and
// acceptance.
#include "kvdialogs_testutil.h"
#include "kvserverlog_testutil.h"
#include "kvtest.h"
#include "kvwait.h"

#include "kvdb.h"
#include "kvdb_observe.h"
#include "kvevents.h"
#include "kvmemo.h"
#include "kvprogram_path.h"
#include "kvsub_codeassist.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_codeassist_cache.h"
#include "kvtestwindows.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <libpq-fe.h>

namespace {

// A window with one SQL editor that answers the code-assist request as the program's windows do.
class TOwnerWindow : public QWidget {
public:
    TOwnerWindow(TkvConnection *c, int serverVersion) : FServerVersion(serverVersion)
    {
        resize(700, 400);
        auto *lay = new QVBoxLayout(this);
        memo = new TkvMemo(this);
        lay->addWidget(memo);
        query = new TkvQuery(this);
        query->SetConnection(c);
    }
    TkvMemo *memo;
    TkvQuery *query;
    int requests = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_CODEASSIST)) {
            ++requests;
            auto *m = static_cast<TkvMessageEvent *>(e);
            // A PostgreSQL 15 server reports a two-part version: DBVer 999999.
            ShowCodeAssist(memo, this, query, QStringLiteral("public"), 999999, false, m->CaretPos().x(),
                           m->CaretPos().y(), FServerVersion);
            return true;
        }
        return QWidget::event(e);
    }

private:
    int FServerVersion;
};

// A child window of a connection window whose editor asks for completion: the reload request
// reaches it as it reaches the program's windows.
class TAssistForm : public TkvForm {
public:
    explicit TAssistForm(TTestConnectionWindow *Owner) : TkvForm(Owner)
    {
        resize(700, 400);
        auto *lay = new QVBoxLayout(this);
        memo = new TkvMemo(this);
        lay->addWidget(memo);
        query = new TkvQuery(this);
        FormCreate();
    }
    TkvMemo *memo;
    TkvQuery *query;
    int reloads = 0;
    void Reload(QObject *) override { ++reloads; }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == KvEventType(KV_WM_CODEASSIST)) {
            auto *m = static_cast<TkvMessageEvent *>(e);
            ShowCodeAssist(memo, this, query, QStringLiteral("public"), 999999, false, m->CaretPos().x(),
                           m->CaretPos().y(), query->Connection()->ServerVersion());
            return true;
        }
        return TkvForm::event(e);
    }
};

// A child window with no completion code of its own: its editor sits on a frame inside it, and
// the window sits in a work area, as the program's windows do.
class TPlainForm : public TkvForm {
public:
    explicit TPlainForm(TTestConnectionWindow *Owner) : TkvForm(Owner)
    {
        auto *lay = new QVBoxLayout(this);
        auto *frame = new QWidget(this);
        auto *inner = new QVBoxLayout(frame);
        memo = new TkvMemo(frame);
        inner->addWidget(memo);
        other = new TkvMemo(this);
        lay->addWidget(frame);
        lay->addWidget(other);
        FormCreate();
    }
    TkvMemo *memo;
    TkvMemo *other;
};

// A child window of a connection window as the program runs it: every statement of the
// program's own runs under the program's search path, set and put back around it, on a session
// whose own path is another.
struct TProgramPathWindow {
    explicit TProgramPathWindow(const KvTestDatabase &Db) : cw(Db), form(new TPlainForm(&cw))
    {
        KvInstallProgramPathHooks();
        cw.FDBVer = 999999;
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        QApplication::setActiveWindow(form.get());
    }
    ~TProgramPathWindow() { KvSetProgramPathHooks({}); }
    TkvConnection *connection() { return cw.OwnerConnection(); }
    TTestConnectionWindow cw;
    std::unique_ptr<TPlainForm> form;
};

} // namespace

class TestKvCodeAssist : public QObject {
    Q_OBJECT
private:
    // How the failing query of a block reaches the server.
    enum { Apart, OneText, OneTextQuery };
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<TkvConnection> FConn;
    std::unique_ptr<TOwnerWindow> w;

    TkvMemo *memo() { return w->memo; }
    void typeAtEnd(const QString &text) { typeAtEnd(memo(), text); }
    static void typeAtEnd(TkvMemo *m, const QString &text)
    {
        m->setText(text);
        const int last = m->lines() - 1;
        m->setCursorPosition(last, int(m->text(last).size()));
    }
    QStringList shown() const
    {
        QStringList out;
        TkvCodeAssist *p = w->memo->CodeAssist;
        for (int i = 0; p && i < p->topLevelItemCount(); ++i)
            out << p->topLevelItem(i)->text(0);
        return out;
    }
    // Opens the popup of an editor by typing text and then the key, and tells the candidates
    // and how many statements the connection sent meanwhile; the popup is closed again.
    // Note: when given, what the popup said beside its candidates.
    static QStringList popup(TkvMemo *m, TkvConnection *c, const QString &text, int key, quint64 *statements,
                             QString *note = nullptr)
    {
        m->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m->setFocus();
        typeAtEnd(m, text);
        const quint64 before = c->StatementCount();
        QTest::keyClick(m, Qt::Key(key), key == Qt::Key_Space ? Qt::ControlModifier : Qt::NoModifier);
        *statements = c->StatementCount() - before;
        QStringList out = m->CodeAssist ? m->CodeAssist->CaptionList : QStringList();
        if (note)
            *note = m->CodeAssist ? m->CodeAssist->Note() : QString();
        m->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    }
    QStringList popup(const QString &text, int key, quint64 *statements)
    {
        return popup(memo(), FConn.get(), text, key, statements);
    }
    // Rolls back the user's block of a session when the test leaves: a failed check must not
    // leave the shared session in the block for the tests after it.
    static auto blockEndedAtExit(TkvConnection *c)
    {
        return qScopeGuard([c] {
            try {
                if (PQtransactionStatus(c->Handle()) != PQTRANS_IDLE)
                    c->Exec(QStringLiteral("ROLLBACK"));
            } catch (const EkvDBError &e) {
                qWarning("ROLLBACK failed: %s", qPrintable(e.text()));
            }
        });
    }

private slots:
    void initTestCase()
    {
        FDb = std::make_unique<KvTestDatabase>();
        KV_REQUIRE_DB(*FDb);
        const QString err = FDb->exec(QStringLiteral(
            "CREATE TABLE emp (empno int PRIMARY KEY, ename varchar(20), sal numeric(7,2), hired date);"
            "CREATE SCHEMA sales;"
            "CREATE TABLE sales.orders (order_id int PRIMARY KEY, customer text, \"Amount\" numeric);"
            "CREATE TABLE sales.order_lines (line_no int, item text);"
            "CREATE TABLE sales.customers (cust_id int);"
            "CREATE TABLE measurements (id int, taken date) PARTITION BY RANGE (taken);"
            "CREATE FOREIGN DATA WRAPPER kv_dummy;"
            "CREATE SERVER kv_srv FOREIGN DATA WRAPPER kv_dummy;"
            "CREATE FOREIGN TABLE remote_items (code text, qty int) SERVER kv_srv;"
            "CREATE MATERIALIZED VIEW mv_emp AS SELECT empno, ename FROM emp;"
            "CREATE TABLE 社員 (社員番号 int, 氏名 text, 所属 text);"
            "CREATE TABLE flag_long_first (activebool bool, active int);"
            "CREATE TABLE flag_exact_first (active int, activebool bool);"
            "CREATE FUNCTION calc(p_in int, OUT p_out text, INOUT p_io int) LANGUAGE plpgsql AS $$BEGIN END$$;"
            "CREATE SCHEMA many;"
            "DO $$ BEGIN FOR i IN 1..150 LOOP EXECUTE format('CREATE TABLE many.m_%s (x int)', lpad(i::text, 3, '0'));"
            " END LOOP; END $$;"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Names that are themselves quoted identifiers beside their twins, and a name with a blank.
        const QString twins = KvLoadFixture(*FDb, QStringLiteral("twin_names_fixture.sql"));
        QVERIFY2(twins.isEmpty(), qPrintable(twins));
        const QString blank = FDb->exec(QStringLiteral("CREATE TABLE tw.\"Ord X\" (\"Net Sum\" int, x int);"
                                                       "CREATE TABLE tw.x (plain int);"
                                                       "CREATE SCHEMA \"tw.x\"; CREATE TABLE \"tw.x\".t (z int);"
                                                       "CREATE SCHEMA up; CREATE TABLE up.note (x int);"
                                                       "CREATE TABLE up.\"USER\" (\"NAME\" text, \"TYPE\" int);"
                                                       "CREATE TABLE tw.\"X\" (big int);"
                                                       "CREATE SCHEMA \"TW\"; CREATE TABLE \"TW\".x (upper int);"));
        QVERIFY2(blank.isEmpty(), qPrintable(blank));
        const KvServerInfo s = FDb->server();
        FConn = std::make_unique<TkvConnection>();
        FConn->SetParam(QStringLiteral("Server"), s.host);
        FConn->SetParam(QStringLiteral("Port"), s.port);
        FConn->SetParam(QStringLiteral("Database"), FDb->name());
        FConn->SetParam(QStringLiteral("User_Name"), s.user);
        FConn->SetParam(QStringLiteral("Password"), s.password);
        FConn->Open();
        ReserveWordList.clear();
        AddDefaultReserveWords(ReserveWordList);
        w = std::make_unique<TOwnerWindow>(FConn.get(), FConn->ServerVersion());
        ApplyUserFonts(w->memo);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void init()
    {
        Option.CodeAssist = true;
        Option.UseLowerName = true;
        memo()->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        memo()->setFocus();
    }

    void cleanupTestCase()
    {
        w.reset();
        FConn.reset();
        FDb.reset();
    }

    // A period after a table alias opens the popup with that table's columns, read from the
    // server, the primary key marked.
    void periodAfterAliasListsColumns()
    {
        typeAtEnd(QStringLiteral("SELECT *\n  FROM sales.orders o\n WHERE o"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QCOMPARE(p->CaptionList, (QStringList{"*", "order_id", "customer", "Amount"}));
        QCOMPARE(p->SubItemList, (QStringList{"", "int4", "text", "numeric"}));
        QCOMPARE(p->ImageList, (QList<int>{-1, 46, -1, -1}));
        QCOMPARE(p->headerItem()->text(0), QStringLiteral("列名"));
        QCOMPARE(p->headerItem()->text(1), QStringLiteral("データ型"));
        QCOMPARE(shown(), p->CaptionList);
        // The period was typed into the editor before the request.
        QVERIFY(memo()->text().endsWith(QLatin1String("WHERE o.")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(p));
        if (qEnvironmentVariableIsSet("KV_MEMO_SHOT"))
            w->grab().save(qEnvironmentVariable("KV_MEMO_SHOT"));

        // Accepting with Enter puts the chosen column after the alias, quoted as the program
        // quotes names, and passes no Enter on.
        QTest::keyClick(p, Qt::Key_Down);
        QTest::keyClick(p, Qt::Key_Return);
        QVERIFY(!memo()->CodeAssist);
        QVERIFY2(memo()->text().endsWith(QLatin1String("WHERE o.order_id")), qPrintable(memo()->text()));
    }

    // The columns of a table named directly, of every relation kind that has columns.
    void columnsOfRelationKinds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("table") << "SELECT emp" << QStringList{"*", "empno", "ename", "sal", "hired"};
        QTest::newRow("typed in capitals") << "SELECT EMP" << QStringList{"*", "empno", "ename", "sal", "hired"};
        QTest::newRow("schema and table") << "SELECT sales.customers" << QStringList{"*", "cust_id"};
        QTest::newRow("partitioned") << "SELECT measurements" << QStringList{"*", "id", "taken"};
        QTest::newRow("foreign") << "SELECT remote_items" << QStringList{"*", "code", "qty"};
        QTest::newRow("materialized view") << "SELECT mv_emp" << QStringList{"*", "empno", "ename"};
    }
    void columnsOfRelationKinds()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, columns);
        typeAtEnd(typed);
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->CaptionList, columns);
    }

    // A materialized view's columns are told as a table's are: the catalogue's type name and
    // the real size.
    void sizeTextOfMaterializedViewColumns()
    {
        typeAtEnd(QStringLiteral("SELECT mv_emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->SubItemList, (QStringList{"", "int4", "varchar(20)"}));
    }

    void sizeTextOfColumns()
    {
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->SubItemList, (QStringList{"", "int4", "varchar(20)", "numeric(7,2)", "date"}));
    }

    // Ctrl+Space after a schema-qualified prefix lists that schema's objects filtered by the
    // prefix; typing on narrows the list and Enter takes the chosen name.
    void ctrlSpaceCompletesSchemaPrefix()
    {
        typeAtEnd(QStringLiteral("SELECT * FROM sales.ord"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QVERIFY(!memo()->text().contains(QLatin1String("ord ")));
        QCOMPARE(p->Buf->text(), QStringLiteral("ord"));
        QVERIFY(p->CaptionList.contains(QStringLiteral("customers")));
        const QStringList list = shown();
        QVERIFY(list.contains(QStringLiteral("orders")));
        QVERIFY(list.contains(QStringLiteral("order_lines")));
        for (const QString &s : list)
            QVERIFY2(s.startsWith(QLatin1String("ord")), qPrintable(s));
        QTest::keyClicks(p, QStringLiteral("er_"));
        QCOMPARE(shown(), QStringList{"order_lines"});
        // The editor followed the typing.
        QVERIFY(memo()->text().endsWith(QLatin1String("sales.order_")));
        QTest::keyClick(p, Qt::Key_Return);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM sales.order_lines"));
    }

    // One remaining candidate is taken at once, without a list.
    void singleCandidateTakenAtOnce()
    {
        Option.UseLowerName = false; // lower-case names are then written bare
        typeAtEnd(QStringLiteral("SELECT * FROM sales.order_l"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM sales.order_lines"));
        int row, col;
        memo()->getCursorPosition(&row, &col);
        QCOMPARE(col, int(memo()->text().size()));
    }

    // Filtering follows every keystroke, in the popup and in the editor; Backspace at the start
    // of the prefix closes the popup and deletes in the editor.
    void filteringAsTheUserTypes()
    {
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QCOMPARE(shown().size(), 5);
        QTest::keyClick(p, Qt::Key_E);
        QCOMPARE(shown(), (QStringList{"empno", "ename"}));
        QTest::keyClick(p, Qt::Key_N);
        QCOMPARE(shown(), QStringList{"ename"});
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.en"));
        QTest::keyClick(p, Qt::Key_X);
        QVERIFY(shown().isEmpty());
        QTest::keyClick(p, Qt::Key_Backspace);
        QCOMPARE(shown(), QStringList{"ename"});
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.en"));
        QTest::keyClick(p, Qt::Key_Backspace);
        QTest::keyClick(p, Qt::Key_Backspace);
        QCOMPARE(p->Buf->text(), QString());
        QCOMPARE(shown().size(), 5);
        QTest::keyClick(p, Qt::Key_Backspace);
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp"));
    }

    // A key the list's buffer leaves alone (a modifier, a function key) reaches the list once:
    // the list stays open with its candidates and the editor's text is as it was. A capital
    // typed with Shift held filters as any letter does.
    void keysTheBufferLeavesAlone_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << int(Qt::Key_Control) << int(Qt::ControlModifier);
        QTest::newRow("Alt") << int(Qt::Key_Alt) << int(Qt::AltModifier);
        QTest::newRow("Meta") << int(Qt::Key_Meta) << int(Qt::MetaModifier);
        QTest::newRow("CapsLock") << int(Qt::Key_CapsLock) << int(Qt::NoModifier);
        QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier);
        QTest::newRow("Insert") << int(Qt::Key_Insert) << int(Qt::NoModifier);
    }
    void keysTheBufferLeavesAlone()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        const QStringList before = shown();
        QCOMPARE(before.size(), 5);
        QTest::keyPress(p, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyRelease(p, Qt::Key(key), Qt::NoModifier);
        QCOMPARE(memo()->CodeAssist, p);
        QCOMPARE(shown(), before);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp."));
        QTest::keyClick(p, 'E', Qt::ShiftModifier);
        QCOMPARE(shown(), (QStringList{"empno", "ename"}));
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.E"));
    }

    // Text pasted while the list is open goes into the editor and joins the typed prefix, which
    // the list then filters by and acceptance replaces; text no name holds ends the list.
    void pasteJoinsThePrefix_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("text");
        QTest::newRow("part of a name") << "na" << true << "SELECT emp.ename";
        QTest::newRow("several lines") << "na\nFROM emp" << false << "SELECT emp.ena\nFROM emp";
        QTest::newRow("a blank") << "na FROM emp" << false << "SELECT emp.ena FROM emp";
    }
    void pasteJoinsThePrefix()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, open);
        QFETCH(QString, text);
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QTest::keyClick(p, Qt::Key_E);
        QCOMPARE(shown(), (QStringList{"empno", "ename"}));
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(p, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo()->CodeAssist != nullptr, open);
        if (open) {
            QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.ena"));
            QCOMPARE(shown(), QStringList{"ename"});
            QTest::keyClick(p, Qt::Key_Return);
            QVERIFY(!memo()->CodeAssist);
        }
        QCOMPARE(memo()->text(), text);
    }

    // Keys typed while the list's first look-up ran reach the editor after it, in order: the
    // list they come past closes and the text reads as typed.
    void keysTypedDuringTheLookUpFollowInOrder()
    {
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        KvEscapePoll::Begin();
        const QList<QPair<Qt::Key, QString>> typed{{Qt::Key_D, QStringLiteral("d")}, {Qt::Key_Space, QStringLiteral(" ")},
                                                   {Qt::Key_X, QStringLiteral("x")}};
        for (const auto &k : typed)
            QCoreApplication::postEvent(memo(), new QKeyEvent(QEvent::KeyPress, k.first, Qt::NoModifier, k.second));
        QVERIFY(!IsEscapePressed());
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp."));
        KvEscapePoll::End();
        QCoreApplication::processEvents();
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.d x"));
    }

    // Left and Right move inside the prefix in step with the editor; acceptance replaces the
    // whole prefix, on both sides of the caret; Right at the prefix's end closes the popup.
    void caretInsidePrefix()
    {
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QTest::keyClicks(p, QStringLiteral("ena"));
        QTest::keyClick(p, Qt::Key_Left);
        QCOMPARE(p->Buf->cursorPosition(), 2);
        QCOMPARE(memo()->CaretCol(), 13);
        QTest::keyClick(p, Qt::Key_Right);
        QCOMPARE(memo()->CaretCol(), 14);
        QTest::keyClick(p, Qt::Key_Left);
        QTest::keyClick(p, Qt::Key_Return);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.ename"));

        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        p = memo()->CodeAssist;
        QVERIFY(p);
        QTest::keyClick(p, Qt::Key_Right);
        QVERIFY(!memo()->CodeAssist);
        QTest::keyClick(memo(), Qt::Key_F6);
        QVERIFY(memo()->CodeAssist);
        QTest::keyClick(memo()->CodeAssist, Qt::Key_Escape);
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp."));
    }

    // A bare prefix offers the current schema's objects and the reserved words; a reserved word
    // goes in as it stands, followed by the accepting character.
    void prefixOffersObjectsAndReservedWords()
    {
        typeAtEnd(QStringLiteral("SELECT * FROM emp WH"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QVERIFY(p->CaptionList.contains(QStringLiteral("emp")));
        QCOMPARE(p->SubItemList[p->CaptionList.indexOf(QStringLiteral("emp"))], QStringLiteral("TABLE"));
        QCOMPARE(p->SubItemList[p->CaptionList.indexOf(QStringLiteral("WHERE"))], QStringLiteral("KEYWORD"));
        QVERIFY(shown().contains(QStringLiteral("WHERE")));
        QTest::keyClick(p, Qt::Key_E);
        QTest::keyClick(p, Qt::Key_R);
        QCOMPARE(shown(), QStringList{"WHERE"});
        QTest::keyClick(p, Qt::Key_Space);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM emp WHERE "));
    }

    // Accepting with a period inserts the name and the period and asks for the next completion.
    void periodAcceptsAndContinues()
    {
        typeAtEnd(QStringLiteral("SELECT * FROM sales"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QCOMPARE(p->headerItem()->text(0), QStringLiteral("オブジェクト名"));
        QTest::keyClicks(p, QStringLiteral("orders"));
        QCOMPARE(shown().first(), QStringLiteral("orders"));
        QTest::keyClick(p, Qt::Key_Period);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM sales.orders."));
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->CaptionList, (QStringList{"*", "order_id", "customer", "Amount"}));
    }

    // A statement typed through the popup ends as the user meant it. The period after the alias
    // opens the columns; the name typed on goes to the popup, then the accepting key, then the
    // rest to the editor. A name typed in full stays that name whether a longer one that begins
    // with it comes before or after it; a prefix of two names takes the one selected.
    void typedStatementKeptAsMeant_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("typed"); // to the popup
        QTest::addColumn<int>("downs");     // Down keys then pressed in the popup
        QTest::addColumn<int>("accept");    // the key that ends the completion
        QTest::addColumn<QString>("rest");  // to the editor afterwards
        QTest::addColumn<QString>("meant"); // the editor's text after "WHERE c."
        const QString longFirst = QStringLiteral("flag_long_first"), exactFirst = QStringLiteral("flag_exact_first");
        const int blank = Qt::Key_Space, comma = Qt::Key_Comma, tab = Qt::Key_Tab, enter = Qt::Key_Return;
        QTest::newRow("exact after longer, blank") << longFirst << "active" << 0 << blank << "= 1" << "active = 1";
        QTest::newRow("exact after longer, comma") << longFirst << "active" << 0 << comma << " 1" << "active, 1";
        QTest::newRow("exact after longer, Tab") << longFirst << "active" << 0 << tab << "" << "active\t";
        QTest::newRow("exact after longer, Enter") << longFirst << "active" << 0 << enter << " = 1" << "active = 1";
        QTest::newRow("exact before longer, blank") << exactFirst << "active" << 0 << blank << "= 1" << "active = 1";
        QTest::newRow("exact before longer, comma") << exactFirst << "active" << 0 << comma << " 1" << "active, 1";
        QTest::newRow("exact before longer, Tab") << exactFirst << "active" << 0 << tab << "" << "active\t";
        QTest::newRow("exact before longer, Enter") << exactFirst << "active" << 0 << enter << " = 1" << "active = 1";
        // Unquoted capitals name the column the server folds them to.
        QTest::newRow("exact in capitals, blank") << longFirst << "ACTIVE" << 0 << blank << "= 1" << "active = 1";
        QTest::newRow("longer typed in full, blank") << exactFirst << "activebool" << 0 << blank << "" << "activebool ";
        QTest::newRow("prefix of two, first taken") << longFirst << "act" << 0 << enter << "" << "activebool";
        QTest::newRow("prefix of two, first taken, other order") << exactFirst << "act" << 0 << enter << "" << "active";
        QTest::newRow("prefix of two, second chosen") << longFirst << "act" << 1 << blank << "" << "active ";
        QTest::newRow("Escape keeps what was typed") << longFirst << "activ" << 0 << int(Qt::Key_Escape) << "e = 1"
                                                     << "active = 1";
    }
    void typedStatementKeptAsMeant()
    {
        QFETCH(QString, table);
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(int, accept);
        QFETCH(QString, rest);
        QFETCH(QString, meant);
        const QString head = QStringLiteral("SELECT * FROM %1 c WHERE c").arg(table);
        typeAtEnd(head);
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QVERIFY(p->CaptionList.contains(QStringLiteral("activebool")));
        QTest::keyClicks(p, typed);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(p, Qt::Key_Down);
        QTest::keyClick(p, Qt::Key(accept));
        QVERIFY(!memo()->CodeAssist);
        QTest::keyClicks(memo(), rest);
        QCOMPARE(memo()->text(), head + QLatin1Char('.') + meant);
    }

    // The columns behind a qualifier or an alias are those of exactly the table the text names:
    // "t" (quotes part of the name) and t are different tables, as are the schemas "tw" and tw.
    void columnsOfTwinNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("columns");
        const QStringList plain{"*", "id", "c", "\"c\""}, quoted{"*", "id", "c", "t_id"};
        const QStringList plainInQuoted{"*", "id", "note"}, quotedInQuoted{"*", "id"};
        QTest::newRow("alias of \"t\"") << "SELECT * FROM tw.\"\"\"t\"\"\" q WHERE q" << quoted;
        QTest::newRow("alias of t") << "SELECT * FROM tw.t q WHERE q" << plain;
        QTest::newRow("alias of \"tw\".t") << "SELECT * FROM \"\"\"tw\"\"\".t q WHERE q" << plainInQuoted;
        QTest::newRow("alias of \"tw\".\"t\"") << "SELECT * FROM \"\"\"tw\"\"\".\"\"\"t\"\"\" q WHERE q" << quotedInQuoted;
        QTest::newRow("second alias of a join")
            << "SELECT * FROM tw.t p JOIN tw.\"\"\"t\"\"\" q ON q.c = p.\"\"\"c\"\"\" WHERE q" << quoted;
        QTest::newRow("quoted alias") << "SELECT * FROM tw.\"\"\"t\"\"\" \"Q\" WHERE \"Q\"" << quoted;
        QTest::newRow("alias, schema name with a period") << "SELECT * FROM \"tw.x\".t q WHERE q" << QStringList{"*", "z"};
        QTest::newRow("alias of a name with a blank") << "SELECT * FROM tw.\"Ord X\" o WHERE o"
                                                      << QStringList{"*", "Net Sum", "x"};
        QTest::newRow("qualifier \"t\"") << "SELECT tw.\"\"\"t\"\"\"" << quoted;
        QTest::newRow("qualifier t") << "SELECT tw.t" << plain;
        QTest::newRow("qualifier \"tw\".t") << "SELECT \"\"\"tw\"\"\".t" << plainInQuoted;
        QTest::newRow("qualifier \"tw\".\"t\"") << "SELECT \"\"\"tw\"\"\".\"\"\"t\"\"\"" << quotedInQuoted;
        QTest::newRow("qualifier with a blank") << "SELECT tw.\"Ord X\"" << QStringList{"*", "Net Sum", "x"};
        QTest::newRow("qualifier in quotes, no capitals") << "SELECT \"tw\".\"x\"" << QStringList{"*", "plain"};
        // Capitals without quotes name what the server folds them to, beside a twin in capitals.
        QTest::newRow("qualifier in capitals beside \"X\"") << "SELECT tw.X" << QStringList{"*", "plain"};
        QTest::newRow("schema in capitals beside \"TW\"") << "SELECT TW.x" << QStringList{"*", "plain"};
        QTest::newRow("quoted capitals beside x") << "SELECT tw.\"X\"" << QStringList{"*", "big"};
        // Where nothing of the folded name stands, the name created in capitals is offered.
        QTest::newRow("capitals of a name made in capitals") << "SELECT up.USER" << QStringList{"*", "NAME", "TYPE"};
    }
    void columnsOfTwinNames()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, columns);
        typeAtEnd(typed);
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->CaptionList, columns);
    }

    // An alias is found whatever the statement holds around it: written with AS, in a statement
    // that goes on after its table list (LIMIT, FOR UPDATE, a set operation), after a WITH
    // query. "|" marks the caret, where the period is typed.
    void columnsThroughAliasInClauses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("table AS alias") << "SELECT * FROM sales.orders AS o WHERE o|";
        QTest::newRow("joined table AS alias") << "SELECT * FROM emp AS e JOIN sales.orders AS o ON o|";
        QTest::newRow("UPDATE ... AS alias") << "UPDATE sales.orders AS o SET customer = 'x' WHERE o|";
        QTest::newRow("LIMIT") << "SELECT o| FROM sales.orders o LIMIT 5";
        QTest::newRow("OFFSET") << "SELECT o| FROM sales.orders o\nOFFSET 5";
        QTest::newRow("FETCH FIRST") << "SELECT o| FROM sales.orders o FETCH FIRST 3 ROWS ONLY";
        QTest::newRow("FOR UPDATE") << "SELECT o| FROM sales.orders o FOR UPDATE";
        QTest::newRow("UNION, first branch") << "SELECT o| FROM sales.orders o\nUNION ALL\nSELECT empno FROM emp e";
        QTest::newRow("UNION, second branch") << "SELECT empno FROM emp e\nUNION\nSELECT o| FROM sales.orders o";
        QTest::newRow("EXCEPT") << "SELECT empno FROM emp e EXCEPT SELECT o| FROM sales.orders o";
        QTest::newRow("WITH query") << "WITH big AS (SELECT * FROM emp WHERE sal > 100)\nSELECT o| FROM sales.orders o";
    }
    void columnsThroughAliasInClauses()
    {
        QFETCH(QString, typed);
        const qsizetype caret = typed.indexOf(QLatin1Char('|'));
        QString text = typed;
        text.remove(caret, 1);
        memo()->setOverwriteMode(false); // the period goes in beside the blank after the caret
        memo()->setText(text);
        const QString before = text.left(caret);
        const int line = int(before.count(QLatin1Char('\n')));
        memo()->setCursorPosition(line, int(caret - before.lastIndexOf(QLatin1Char('\n')) - 1));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY2(memo()->CodeAssist, qPrintable(memo()->text()));
        QCOMPARE(memo()->CodeAssist->CaptionList, (QStringList{"*", "order_id", "customer", "Amount"}));
    }

    // PostgreSQL's own procedures are offered beside the functions, marked as procedures.
    void proceduresOffered()
    {
        FConn->Exec(QStringLiteral("CREATE PROCEDURE sales.close_order(p_id int) LANGUAGE sql AS $$SELECT 1$$"));
        typeAtEnd(QStringLiteral("CALL sales"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        const int at = int(p->CaptionList.indexOf(QStringLiteral("close_order")));
        QVERIFY2(at >= 0, qPrintable(p->CaptionList.join(QLatin1Char('|'))));
        QCOMPARE(p->SubItemList[at], QStringLiteral("PROCEDURE"));
        QCOMPARE(p->ImageList[at], 51);
        QTest::keyClick(p, Qt::Key_Escape);
        // The only candidate of a prefix goes in at once.
        typeAtEnd(QStringLiteral("CALL sales.close_o"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(memo()->text(), QStringLiteral("CALL sales.close_order"));
        FConn->Exec(QStringLiteral("DROP PROCEDURE sales.close_order(int)"));
    }

    // A chosen name goes in so that the server reads back exactly that name: a name that is
    // itself a quoted identifier is quoted once more. Check (with %1 the inserted text) is run on
    // the server and gives Value only for the chosen object.
    void twinNameInserted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("value");
        const QString table = QStringLiteral("SELECT obj_description(CAST('tw.%1' AS regclass), 'pg_class')");
        QTest::newRow("table \"t\"") << "SELECT * FROM tw" << "\"t\"" << "\"\"\"t\"\"\"" << table << "quoted t";
        QTest::newRow("table t") << "SELECT * FROM tw" << "t" << "t" << table << "plain t";
        QTest::newRow("table with a blank") << "SELECT * FROM tw" << "Ord X" << "\"Ord X\""
                                            << "SELECT count(*) FROM tw.%1" << "0";
        QTest::newRow("function \"f\"") << "SELECT tw" << "\"f\"" << "\"\"\"f\"\"\"" << "SELECT tw.%1(1)" << "3";
        QTest::newRow("function f") << "SELECT tw" << "f" << "f" << "SELECT tw.%1(1)" << "2";
        const QString column = QStringLiteral("SELECT %1 FROM (SELECT 1 AS c, 2 AS \"\"\"c\"\"\") t");
        QTest::newRow("column \"c\"") << "SELECT * FROM tw.t q WHERE q" << "\"c\"" << "\"\"\"c\"\"\"" << column << "2";
        QTest::newRow("column c") << "SELECT * FROM tw.t q WHERE q" << "c" << "c" << column << "1";
        // Names of an upper-case schema spelt as reserved words are names, not the words.
        QTest::newRow("table \"USER\"") << "SELECT * FROM up" << "USER" << "\"USER\""
                                       << "SELECT count(*) FROM up.%1" << "0";
        QTest::newRow("column \"NAME\"") << "SELECT * FROM up.\"USER\" q WHERE q" << "NAME" << "\"NAME\""
                                        << "SELECT q.%1 FROM (SELECT 'n'::text AS \"NAME\") q" << "n";
    }
    void twinNameInserted()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(QString, inserted);
        QFETCH(QString, check);
        QFETCH(QString, value);
        typeAtEnd(typed);
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        const int at = p->CaptionList.indexOf(chosen);
        QVERIFY2(at >= 0, qPrintable(p->CaptionList.join(QLatin1Char('|'))));
        while (p->topLevelItemCount() <= at)
            QTest::keyClick(p, Qt::Key_PageDown);
        p->setCurrentItem(p->topLevelItem(at));
        p->topLevelItem(at)->setSelected(true);
        QTest::keyClick(p, Qt::Key_Return);
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->text(), typed + QLatin1Char('.') + inserted);
        QCOMPARE(FDb->scalar(check.arg(inserted)), value);
    }

    // Accepting a twin name with a period goes on to the columns of exactly that table.
    void periodAfterTwinNameListsItsColumns()
    {
        typeAtEnd(QStringLiteral("SELECT * FROM tw"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QTest::keyClicks(p, QStringLiteral("\"t"));
        QCOMPARE(shown().first(), QStringLiteral("\"t\""));
        QTest::keyClick(p, Qt::Key_Period);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM tw.\"\"\"t\"\"\"."));
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->CaptionList, (QStringList{"*", "id", "c", "t_id"}));
    }

    // Nothing is shown for unknown names, for a word of dots, or when the option is off.
    void nothingShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("option");
        QTest::newRow("unknown") << "SELECT nosuch" << true;
        QTest::newRow("too many parts") << "SELECT a.b.c.d" << true;
        QTest::newRow("period after blank") << "SELECT " << true;
        QTest::newRow("option off") << "SELECT emp" << false;
    }
    void nothingShown()
    {
        QFETCH(QString, typed);
        QFETCH(bool, option);
        Option.CodeAssist = option;
        typeAtEnd(typed);
        const int before = w->requests;
        QTest::keyClick(memo(), Qt::Key_Period);
        QCOMPARE(w->requests, before + 1);
        QVERIFY(!memo()->CodeAssist);
    }

    // Input-method text typed into the popup filters it and reaches the editor; the chosen name
    // replaces the typed Japanese prefix.
    void japaneseThroughInputMethod()
    {
        typeAtEnd(QStringLiteral("SELECT 社員"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QCOMPARE(p->CaptionList, (QStringList{"*", "社員番号", "氏名", "所属"}));
        QInputMethodEvent im;
        im.setCommitString(QStringLiteral("氏"));
        QCoreApplication::sendEvent(p, &im);
        QCOMPARE(shown(), QStringList{"氏名"});
        QCOMPARE(memo()->text(), QStringLiteral("SELECT 社員.氏"));
        QTest::keyClick(p, Qt::Key_Return);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT 社員.氏名"));
    }

    // In the source window of an existing routine its own arguments come first.
    void routineArgumentsFirst()
    {
        const quint32 oid = FDb->scalar(QStringLiteral("SELECT 'calc'::regproc::oid")).toUInt();
        QVERIFY(oid > 0);
        QObject *source = w.get();
        SetCodeAssistRoutineProvider([&](QObject *form) { return form == source ? oid : 0u; });
        typeAtEnd(QStringLiteral("BEGIN\n  x := p_"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QCOMPARE(p->CaptionList.mid(0, 3), (QStringList{"p_in", "p_out", "p_io"}));
        QCOMPARE(p->SubItemList.mid(0, 3), (QStringList{"integer", "text", "integer"}));
        QCOMPARE(p->ImageList.mid(0, 3), (QList<int>{80, 81, 82}));
        QCOMPARE(shown(), (QStringList{"p_in", "p_out", "p_io"}));
        QTest::keyClick(p, Qt::Key_Escape);
        // Any other window gets no arguments.
        source = nullptr;
        typeAtEnd(QStringLiteral("x := p_"));
        QTest::keyClick(memo(), Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!memo()->CodeAssist || !memo()->CodeAssist->CaptionList.contains(QStringLiteral("p_in")));
        SetCodeAssistRoutineProvider({});
    }

    // Only a hundred entries enter the list at once; Down adds one, End all the rest.
    void lazyAdding()
    {
        typeAtEnd(QStringLiteral("SELECT * FROM many"));
        QTest::keyClick(memo(), Qt::Key_Period);
        TkvCodeAssist *p = memo()->CodeAssist;
        QVERIFY(p);
        QCOMPARE(p->CaptionListW.size(), 150);
        QCOMPARE(p->topLevelItemCount(), 100);
        QTest::keyClick(p, Qt::Key_Down);
        QCOMPARE(p->topLevelItemCount(), 101);
        QCOMPARE(p->currentItem()->text(0), QStringLiteral("m_002"));
        QTest::keyClick(p, Qt::Key_PageDown);
        QCOMPARE(p->topLevelItemCount(), 109);
        QTest::keyClick(p, Qt::Key_End);
        QCOMPARE(p->topLevelItemCount(), 150);
        QCOMPARE(p->currentItem()->text(0), QStringLiteral("m_150"));
        QTest::keyClick(p, Qt::Key_Tab);
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM many.m_150\t"));
    }

    // A catalogue failure is told to the user; no half-filled popup stays behind.
    void catalogueErrorShown()
    {
        TkvConnection closed;
        TOwnerWindow other(&closed, 150000);
        other.memo->setText(QStringLiteral("SELECT emp"));
        other.memo->setCursorPosition(0, 10);
        KvDialogAnswers messages;
        QTest::keyClick(other.memo, Qt::Key_Period);
        QCOMPARE(other.requests, 1);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(!messages.texts[0].isEmpty());
        QVERIFY(!other.memo->CodeAssist);
    }

    // The popup's size and column widths come back for the next popup of the same editor.
    void popupSizeRemembered()
    {
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        memo()->CodeAssist->resize(320, 180);
        memo()->CodeAssist->setColumnWidth(0, 150);
        QTest::keyClick(memo()->CodeAssist, Qt::Key_Escape);
        QVERIFY(!memo()->CodeAssist);
        QCOMPARE(memo()->CASize.Width, 320);
        QCOMPARE(memo()->CASize.Height, 180);
        QCOMPARE(memo()->CASize.ColumnWidth.value(0), 150);
        QTest::keyClick(memo(), Qt::Key_Period); // "emp.." : nothing
        typeAtEnd(QStringLiteral("SELECT emp"));
        QTest::keyClick(memo(), Qt::Key_Period);
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->size(), QSize(320, 180));
        QCOMPARE(memo()->CodeAssist->columnWidth(0), 150);
    }

    // After the first lookup the same popup comes from memory: the same entries, no statement
    // sent to the server but, for a list of objects or of a table's columns, the one that checks
    // it against the catalogue, or for a name nothing was found for, the one that checks what the
    // look-ups said of it. The first sends the look-ups alone: none of their rows has the key of
    // its catalogue table looked up.
    void repeatedPopupWithoutServer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("statements"); // sent by the second popup
        QTest::newRow("objects of a schema") << "SELECT * FROM many" << int(Qt::Key_Period) << 1;
        QTest::newRow("schema-qualified prefix") << "SELECT * FROM sales.ord" << int(Qt::Key_Space) << 1;
        QTest::newRow("bare prefix with reserved words") << "SELECT * FROM emp WH" << int(Qt::Key_Space) << 1;
        QTest::newRow("columns of a table") << "SELECT emp" << int(Qt::Key_Period) << 1;
        QTest::newRow("columns through an alias") << "SELECT * FROM sales.orders o WHERE o" << int(Qt::Key_Period) << 1;
        QTest::newRow("columns of schema.table") << "SELECT sales.orders" << int(Qt::Key_Period) << 1;
        QTest::newRow("unknown name") << "SELECT nosuch" << int(Qt::Key_Period) << 1;
    }
    void repeatedPopupWithoutServer()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, statements);
        DropCodeAssistCache(FConn.get());
        quint64 first = 0, second = 0;
        qsizetype lookups = 0;
        KvSetStatementObserver([&](const TkvConnection *x, const QString &) { lookups += x == FConn.get(); });
        const auto endObserver = qScopeGuard([] { KvSetStatementObserver({}); });
        const QStringList a = popup(typed, key, &first);
        QVERIFY(first > quint64(statements));
        QCOMPARE(first, quint64(lookups));
        const QStringList b = popup(typed, key, &second);
        QCOMPARE(second, quint64(statements));
        QCOMPARE(b, a);
        if (QTest::currentDataTag() != QLatin1String("unknown name"))
            QVERIFY(!a.isEmpty());
    }

    // The routine's own arguments are remembered as well: the second popup sends only the check of
    // the schema's object list it shows beside them.
    void routineArgumentsRemembered()
    {
        const quint32 oid = FDb->scalar(QStringLiteral("SELECT 'calc'::regproc::oid")).toUInt();
        QVERIFY(oid > 0);
        SetCodeAssistRoutineProvider([&](QObject *) { return oid; });
        quint64 first = 0, second = 0;
        const QStringList a = popup(QStringLiteral("x := p_"), Qt::Key_Space, &first);
        const QStringList b = popup(QStringLiteral("x := p_"), Qt::Key_Space, &second);
        SetCodeAssistRoutineProvider({});
        QCOMPARE(a.mid(0, 3), (QStringList{"p_in", "p_out", "p_io"}));
        QCOMPARE(b, a);
        QCOMPARE(second, quint64(1));
    }

    // A table made or dropped through any statement of the connection shows up, or is gone, in
    // the next popup; so are columns added.
    void definitionsOnTheConnectionShowAtOnce_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("throughQuery"); // a dataset of the connection, not Exec
        QTest::newRow("CREATE TABLE, Exec") << "CREATE TABLE sales.fresh_a (x int)" << "DROP TABLE sales.fresh_a" << false;
        QTest::newRow("CREATE TABLE, query") << "CREATE TABLE sales.fresh_b (x int)" << "DROP TABLE sales.fresh_b" << true;
        QTest::newRow("SELECT INTO") << "SELECT 1 AS x INTO sales.fresh_c" << "DROP TABLE sales.fresh_c" << true;
        QTest::newRow("inside several statements")
            << "SELECT 1; CREATE TABLE sales.fresh_d (x int)" << "SELECT 1; DROP TABLE sales.fresh_d" << true;
        QTest::newRow("through a DO block") << "DO $$ BEGIN CREATE VIEW sales.fresh_e AS SELECT 1 AS x; END $$"
                                            << "DO $$ BEGIN DROP VIEW sales.fresh_e; END $$" << false;
    }
    void definitionsOnTheConnectionShowAtOnce()
    {
        QFETCH(QString, create);
        QFETCH(QString, drop);
        QFETCH(bool, throughQuery);
        const QString name = create.section(QLatin1String("sales."), 1).section(QLatin1Char(' '), 0, 0);
        auto run = [&](const QString &sql) {
            if (!throughQuery) {
                FConn->Exec(sql);
                return;
            }
            TkvQuery q;
            q.SetConnection(FConn.get());
            q.SetParamCreate(false);
            q.SetSQL(sql);
            if (sql.startsWith(QLatin1String("SELECT 1;")))
                q.Open(); // several statements, rows wanted: the simple protocol
            else
                q.ExecSQL();
        };
        quint64 n = 0;
        QVERIFY(!popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(name));
        run(create);
        QVERIFY2(popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(name), qPrintable(name));
        QVERIFY(n > 0);
        QCOMPARE(popup(QStringLiteral("SELECT sales.") + name, Qt::Key_Period, &n), (QStringList{"*", "x"}));
        run(drop);
        QVERIFY(!popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(name));
        // Neither the table nor its columns are offered any more.
        QVERIFY(popup(QStringLiteral("SELECT sales.") + name, Qt::Key_Period, &n).isEmpty());
    }

    void columnAddedShowsAtOnce()
    {
        quint64 n = 0;
        QCOMPARE(popup(QStringLiteral("SELECT sales.customers"), Qt::Key_Period, &n), (QStringList{"*", "cust_id"}));
        FConn->Exec(QStringLiteral("ALTER TABLE sales.customers ADD COLUMN region text"));
        QCOMPARE(popup(QStringLiteral("SELECT sales.customers"), Qt::Key_Period, &n),
                 (QStringList{"*", "cust_id", "region"}));
        FConn->Exec(QStringLiteral("ALTER TABLE sales.customers DROP COLUMN region"));
        QCOMPARE(popup(QStringLiteral("SELECT sales.customers"), Qt::Key_Period, &n), (QStringList{"*", "cust_id"}));
    }

    // Columns another session adds, drops or makes a key of show in the next popup, without a
    // reload: the remembered columns are checked against the catalogue and read again.
    void columnsChangedByAnotherSession()
    {
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA moving; CREATE TABLE moving.lines (line_no int, item text)")), QString());
        quint64 n = 0;
        const QString typed = QStringLiteral("SELECT * FROM moving.lines l WHERE l");
        const auto keyMarked = [&] {
            TkvCodeAssist *p = memo()->CodeAssist;
            QStringList marked;
            for (int i = 0; p && i < p->CaptionList.size(); ++i)
                if (p->ImageList.value(i) == 46)
                    marked << p->CaptionList[i];
            return marked;
        };
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item"}));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE moving.lines ADD COLUMN qty int")), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item", "qty"}));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE moving.lines DROP COLUMN item")), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "qty"}));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE moving.lines ADD PRIMARY KEY (line_no)")), QString());
        memo()->CloseCodeAssist();
        typeAtEnd(typed);
        QTest::keyClick(memo(), Qt::Key_Period);
        QCOMPARE(keyMarked(), QStringList{"line_no"});
        memo()->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Unchanged since: one short statement, the same entries.
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "qty"}));
        QCOMPARE(n, quint64(1));
        // A column's type renamed or moved shows under its new name.
        const auto types = [&] {
            memo()->CloseCodeAssist();
            typeAtEnd(typed);
            QTest::keyClick(memo(), Qt::Key_Period);
            return memo()->CodeAssist ? memo()->CodeAssist->SubItemList : QStringList();
        };
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TYPE moving.mood AS ENUM ('calm');"
                                          "ALTER TABLE moving.lines ADD COLUMN feel moving.mood")),
                 QString());
        QVERIFY2(types().value(3).contains(QLatin1String("mood")), qPrintable(types().join(QLatin1Char(','))));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TYPE moving.mood RENAME TO mood_renamed")), QString());
        QVERIFY2(types().value(3).contains(QLatin1String("mood_renamed")), qPrintable(types().join(QLatin1Char(','))));
        memo()->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Objects another session makes, drops or renames show in the next popup of the schema's
    // list, without a reload: the remembered list is checked against the catalogue and read again.
    void objectsChangedByAnotherSession()
    {
        QCOMPARE(FDb->exec(QStringLiteral("CREATE SCHEMA shifting; CREATE TABLE shifting.kept (k int); CREATE TABLE shifting.stays (s int)")), QString());
        quint64 n = 0;
        const QString typed = QStringLiteral("SELECT * FROM shifting");
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"kept", "stays"}));
        QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE shifting.added (a int)")), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"added", "kept", "stays"}));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE shifting.added RENAME TO renamed")), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"kept", "renamed", "stays"}));
        QCOMPARE(FDb->exec(QStringLiteral("CREATE FUNCTION shifting.f() RETURNS int LANGUAGE sql AS 'SELECT 1'")),
                 QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"kept", "renamed", "stays", "f"}));
        QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE shifting.renamed; DROP FUNCTION shifting.f()")), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"kept", "stays"}));
        // Unchanged since: one short statement, the same entries.
        QCOMPARE(popup(typed, Qt::Key_Period, &n), (QStringList{"kept", "stays"}));
        QCOMPARE(n, quint64(1));
    }

    // Under the program's search path (set and put back around each of its statements, as the
    // SQL window's look-ups run) a second popup on a list nothing changed sends the check alone,
    // in auto-commit and inside the user's block; a definition of this session or of another one
    // still shows in the next popup.
    void checkAloneUnderProgramPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("inBlock");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("bySelf"); // the change made on the popup's own session
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("columns, auto-commit, this session's ALTER")
            << "SELECT pathed.items" << false << "ALTER TABLE pathed.items ADD COLUMN qty int" << true
            << QStringList{"*", "id"} << QStringList{"*", "id", "qty"};
        QTest::newRow("columns, in a block, another session's ALTER")
            << "SELECT pathed.items" << true << "ALTER TABLE pathed.items ADD COLUMN qty int" << false
            << QStringList{"*", "id"} << QStringList{"*", "id", "qty"};
        QTest::newRow("objects, auto-commit, another session's CREATE")
            << "SELECT * FROM pathed" << false << "CREATE TABLE pathed.added (a int)" << false
            << QStringList{"items", "notes"} << QStringList{"added", "items", "notes"};
        QTest::newRow("objects, in a block, this session's CREATE")
            << "SELECT * FROM pathed" << true << "CREATE TABLE pathed.added (a int)" << true
            << QStringList{"items", "notes"} << QStringList{"added", "items", "notes"};
        QTest::newRow("name nothing was found for, auto-commit, another session's CREATE")
            << "SELECT pathed.missing" << false << "CREATE TABLE pathed.missing (m int)" << false << QStringList()
            << QStringList{"*", "m"};
        QTest::newRow("name nothing was found for, in a block, this session's CREATE")
            << "SELECT pathed.missing" << true << "CREATE TABLE pathed.missing (m int)" << true << QStringList()
            << QStringList{"*", "m"};
    }
    void checkAloneUnderProgramPath()
    {
        QFETCH(QString, typed);
        QFETCH(bool, inBlock);
        QFETCH(QString, change);
        QFETCH(bool, bySelf);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS pathed CASCADE; CREATE SCHEMA pathed;"
                                          "CREATE TABLE pathed.items (id int); CREATE TABLE pathed.notes (n int)")),
                 QString());
        TProgramPathWindow pw(*FDb);
        QVERIFY(QTest::qWaitForWindowActive(pw.form.get()));
        TkvConnection *c = pw.connection();
        // What the look-ups send, without the path's own setting and putting back.
        QStringList sent;
        KvSetStatementObserver([&](const TkvConnection *x, const QString &Sql) {
            if (x == c && !Sql.contains(QLatin1String("set_config('search_path'")))
                sent << Sql.simplified().left(120);
        });
        const auto endObserver = qScopeGuard([] { KvSetStatementObserver({}); });
        if (inBlock)
            c->ExecUserText(QStringLiteral("BEGIN"));
        quint64 n = 0;
        QCOMPARE(popup(pw.form->memo, c, typed, Qt::Key_Period, &n), before);
        QVERIFY(sent.size() > 1);
        sent.clear();
        QCOMPARE(popup(pw.form->memo, c, typed, Qt::Key_Period, &n), before);
        QVERIFY2(sent.size() == 1, qPrintable(sent.join(QLatin1Char('\n'))));
        if (bySelf)
            c->ExecUserText(change);
        else
            QCOMPARE(FDb->exec(change), QString());
        QCOMPARE(popup(pw.form->memo, c, typed, Qt::Key_Period, &n), after);
        sent.clear();
        QCOMPARE(popup(pw.form->memo, c, typed, Qt::Key_Period, &n), after);
        QVERIFY2(sent.size() == 1, qPrintable(sent.join(QLatin1Char('\n'))));
        if (inBlock)
            c->ExecUserText(QStringLiteral("ROLLBACK"));
    }

    // In a transaction block that failed the server answers nothing until the block ends: the
    // popup sends no statement (not even a savepoint), offers the remembered lists as they were,
    // shows nothing for a table it never read, says no error, and leaves the block failed. Once
    // the block has ended, or is usable again after a rollback to the user's savepoint, the lists
    // are checked again and show another session's changes.
    void rememberedListsInFailedBlock_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("recover"); // what makes the session usable again
        QTest::addColumn<bool>("blockStays"); // still inside the user's block afterwards
        QTest::addColumn<bool>("programPath"); // the look-ups run under the program's search path
        QTest::newRow("rollback") << "BEGIN" << "ROLLBACK" << false << false;
        QTest::newRow("rollback to savepoint") << "BEGIN; SAVEPOINT mine" << "ROLLBACK TO SAVEPOINT mine" << true
                                               << false;
        QTest::newRow("rollback, program path") << "BEGIN" << "ROLLBACK" << false << true;
    }
    void rememberedListsInFailedBlock()
    {
        QFETCH(QString, begin);
        QFETCH(QString, recover);
        QFETCH(bool, blockStays);
        QFETCH(bool, programPath);
        std::unique_ptr<TProgramPathWindow> pw;
        TkvMemo *m = memo();
        TkvConnection *c = FConn.get();
        if (programPath) {
            pw = std::make_unique<TProgramPathWindow>(*FDb);
            QVERIFY(QTest::qWaitForWindowActive(pw->form.get()));
            m = pw->form->memo;
            c = pw->connection();
        }
        DropCodeAssistCache(c); // the table never read is one no earlier row read either
        KvDialogAnswers answers;
        const auto endBlock = blockEndedAtExit(c);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS halted CASCADE; CREATE SCHEMA halted;"
                                          "CREATE TABLE halted.\"Lines\" (line_no int, item text);"
                                          "CREATE TABLE halted.unread (u int)")),
                 QString());
        quint64 n = 0;
        const QString typed = QStringLiteral("SELECT * FROM halted.\"Lines\" l WHERE l");
        const QString named = QStringLiteral("SELECT halted.\"Lines\"");
        const QString objects = QStringLiteral("SELECT * FROM halted");
        QCOMPARE(popup(m, c, typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item"}));
        QCOMPARE(popup(m, c, named, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item"}));
        QCOMPARE(popup(m, c, objects, Qt::Key_Period, &n), (QStringList{"Lines", "unread"}));
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
        c->Exec(begin);
        QVERIFY_THROWS_EXCEPTION(EkvDBError, c->Exec(QStringLiteral("SELECT 1/0")));
        QCOMPARE(FDb->exec(QStringLiteral("ALTER TABLE halted.\"Lines\" ADD COLUMN qty int;"
                                          "CREATE TABLE halted.later (z int)")),
                 QString());
        QCOMPARE(popup(m, c, typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item"}));
        QCOMPARE(n, quint64(0));
        QCOMPARE(popup(m, c, named, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item"}));
        QCOMPARE(n, quint64(0));
        QCOMPARE(popup(m, c, objects, Qt::Key_Period, &n), (QStringList{"Lines", "unread"}));
        QCOMPARE(n, quint64(0));
        QCOMPARE(popup(m, c, QStringLiteral("SELECT halted.unread"), Qt::Key_Period, &n), QStringList());
        QCOMPARE(n, quint64(0));
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
        QCOMPARE(PQtransactionStatus(c->Handle()), PQTRANS_INERROR);
        TkvQuery q;
        q.SetConnection(c);
        q.SetSQL(recover);
        q.ExecSQL();
        QCOMPARE(PQtransactionStatus(c->Handle()), blockStays ? PQTRANS_INTRANS : PQTRANS_IDLE);
        QCOMPARE(popup(m, c, typed, Qt::Key_Period, &n), (QStringList{"*", "line_no", "item", "qty"}));
        QVERIFY(n > 0);
        QCOMPARE(popup(m, c, objects, Qt::Key_Period, &n), (QStringList{"Lines", "later", "unread"}));
        QCOMPARE(popup(m, c, QStringLiteral("SELECT halted.unread"), Qt::Key_Period, &n), (QStringList{"*", "u"}));
        QVERIFY(answers.texts.isEmpty());
        QCOMPARE(PQtransactionStatus(c->Handle()), blockStays ? PQTRANS_INTRANS : PQTRANS_IDLE);
    }

    // A failed block offers only what was read with no change of the session's since: a column
    // added or a table rolled back before BEGIN leaves nothing to offer (the list read before is
    // out of date), while a list read just before BEGIN, however the block began, is offered.
    void failedBlockOffersOnlyCurrentLists_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made"); // run before the first popup
        QTest::addColumn<QString>("change"); // run after it, before the block
        QTest::addColumn<QString>("begin");
        QTest::addColumn<int>("failing"); // the failing query: sent apart, with the BEGIN as one text,
                                          // or that text run through a query as the SQL window runs it
        QTest::addColumn<QStringList>("offered"); // in the failed block
        QTest::newRow("column added before the block")
            << "SELECT stale.t" << "" << "ALTER TABLE stale.t ADD COLUMN c5 int" << "BEGIN" << int(Apart) << QStringList();
        QTest::newRow("table rolled back before the block")
            << "SELECT stale.ghost" << "BEGIN; CREATE TABLE stale.ghost (g1 int, g2 text)" << "ROLLBACK"
            << "BEGIN" << int(Apart) << QStringList();
        QTest::newRow("column added before the block, failure in the BEGIN's text")
            << "SELECT stale.t" << "" << "ALTER TABLE stale.t ADD COLUMN c5 int" << "BEGIN" << int(OneText) << QStringList();
        QTest::newRow("nothing changed, BEGIN")
            << "SELECT stale.t" << "" << "" << "BEGIN" << int(Apart) << QStringList{"*", "c1", "c2"};
        QTest::newRow("nothing changed, BEGIN and the failure as one text")
            << "SELECT stale.t" << "" << "" << "BEGIN" << int(OneText) << QStringList{"*", "c1", "c2"};
        QTest::newRow("nothing changed, BEGIN and the failure as one text of a query")
            << "SELECT stale.t" << "" << "" << "begin" << int(OneTextQuery) << QStringList{"*", "c1", "c2"};
        QTest::newRow("nothing changed, START TRANSACTION and a savepoint as one text")
            << "SELECT stale.t" << "" << "" << "START TRANSACTION ISOLATION LEVEL REPEATABLE READ; SAVEPOINT s1"
            << int(Apart) << QStringList{"*", "c1", "c2"};
        QTest::newRow("nothing changed, START TRANSACTION, a savepoint and the failure as one text")
            << "SELECT stale.t" << "" << "" << "START TRANSACTION ISOLATION LEVEL REPEATABLE READ; SAVEPOINT s1"
            << int(OneText) << QStringList{"*", "c1", "c2"};
    }
    void failedBlockOffersOnlyCurrentLists()
    {
        QFETCH(QString, typed);
        QFETCH(QString, made);
        QFETCH(QString, change);
        QFETCH(QString, begin);
        QFETCH(int, failing);
        QFETCH(QStringList, offered);
        TkvConnection *c = FConn.get();
        const auto endBlock = blockEndedAtExit(c);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS stale CASCADE; CREATE SCHEMA stale;"
                                          "CREATE TABLE stale.t (c1 int, c2 int)")),
                 QString());
        KvDialogAnswers answers;
        if (!made.isEmpty())
            c->ExecUserText(made);
        quint64 n = 0;
        QVERIFY(!popup(typed, Qt::Key_Period, &n).isEmpty());
        if (!change.isEmpty())
            c->ExecUserText(change);
        const QString fails = QStringLiteral("select 1/0");
        if (failing == Apart) {
            c->ExecUserText(begin);
            QVERIFY_THROWS_EXCEPTION(EkvDBError, c->ExecUserText(fails));
        } else if (failing == OneText) {
            QVERIFY_THROWS_EXCEPTION(EkvDBError, c->ExecUserText(begin + QStringLiteral("; ") + fails));
        } else {
            TkvQuery q;
            q.SetConnection(c);
            q.SetUserText(true);
            q.SetSQL(begin + QStringLiteral("; ") + fails);
            QVERIFY_THROWS_EXCEPTION(EkvDBError, q.ExecSQL());
        }
        QCOMPARE(PQtransactionStatus(c->Handle()), PQTRANS_INERROR);
        QCOMPARE(popup(typed, Qt::Key_Period, &n), offered);
        QCOMPARE(n, quint64(0));
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
    }

    // A name nothing was found for is looked for again at the next popup: a table another
    // session made since, or one a function of this session made, shows its columns.
    void nameMadeAfterNothingFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("bySelf"); // through a function the popup's own session calls
        QTest::addColumn<QStringList>("after");
        QTest::newRow("table of another session") << "SELECT later.nt" << "CREATE TABLE later.nt (n1 int)" << false
                                                  << QStringList{"*", "n1"};
        QTest::newRow("table made by a function called") << "SELECT later.nt" << "SELECT later.mk()" << true
                                                         << QStringList{"*", "n1"};
        QTest::newRow("schema of another session")
            << "SELECT laterschema.lt" << "CREATE SCHEMA laterschema; CREATE TABLE laterschema.lt (l int)" << false
            << QStringList{"*", "l"};
    }
    void nameMadeAfterNothingFound()
    {
        QFETCH(QString, typed);
        QFETCH(QString, make);
        QFETCH(bool, bySelf);
        QFETCH(QStringList, after);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS laterschema CASCADE;"
                                          "DROP SCHEMA IF EXISTS later CASCADE; CREATE SCHEMA later;"
                                          "CREATE FUNCTION later.mk() RETURNS void LANGUAGE plpgsql AS "
                                          "'BEGIN CREATE TABLE later.nt (n1 int); END'")),
                 QString());
        quint64 n = 0;
        QCOMPARE(popup(typed, Qt::Key_Period, &n), QStringList());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), QStringList());
        if (bySelf)
            FConn->ExecUserText(make);
        else
            QCOMPARE(FDb->exec(make), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), after);
    }

    // A word the statement gives as an alias is a table's name first: once another session makes a
    // table of that name the popup offers its columns, and once another session drops the table
    // a word named, the columns of the table the alias stands for.
    void aliasWordTableChangedByAnotherSession_data()
    {
        QTest::addColumn<QString>("before"); // made before the first popup
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("change"); // by another session, between the popups
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::newRow("table made named as the alias")
            << "" << "SELECT * FROM sales.customers wa WHERE wa" << "CREATE TABLE wa (wa1 int)"
            << QStringList{"*", "cust_id"} << QStringList{"*", "wa1"};
        QTest::newRow("table named as the alias dropped")
            << "CREATE TABLE wd (wd1 int)" << "SELECT * FROM sales.customers wd WHERE wd" << "DROP TABLE wd"
            << QStringList{"*", "wd1"} << QStringList{"*", "cust_id"};
        QTest::newRow("table made named as the alias, schema-qualified")
            << "" << "SELECT * FROM sales.customers ws WHERE ws" << "CREATE TABLE public.ws (ws1 int)"
            << QStringList{"*", "cust_id"} << QStringList{"*", "ws1"};
    }
    void aliasWordTableChangedByAnotherSession()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, change);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QCOMPARE(FDb->exec(QStringLiteral("DROP TABLE IF EXISTS wa, wd, ws")), QString());
        const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP TABLE IF EXISTS wa, wd, ws")); });
        if (!before.isEmpty())
            QCOMPARE(FDb->exec(before), QString());
        quint64 n = 0;
        QCOMPARE(popup(typed, Qt::Key_Period, &n), first);
        QCOMPARE(popup(typed, Qt::Key_Period, &n), first);
        QCOMPARE(FDb->exec(change), QString());
        QCOMPARE(popup(typed, Qt::Key_Period, &n), second);
        QCOMPARE(popup(typed, Qt::Key_Period, &n), second);
    }

    // A name nothing was found for: the second popup for it, nothing changed, sends the server the
    // one statement that checks what the look-ups said; once another session has made it, the next
    // popup offers it.
    void missingNameCheckedByOneStatement_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("make"); // by another session
        QTest::addColumn<QStringList>("after");
        QTest::newRow("name without a schema") << "SELECT absent_a" << "CREATE TABLE absent_a (a1 int)"
                                               << QStringList{"*", "a1"};
        QTest::newRow("name after a schema") << "SELECT sales.absent_b" << "CREATE TABLE sales.absent_b (b1 int)"
                                             << QStringList{"*", "b1"};
        QTest::newRow("schema") << "SELECT * FROM absent_c"
                                << "CREATE SCHEMA absent_c; CREATE TABLE absent_c.t (c1 int); CREATE TABLE absent_c.u (c2 int)"
                                << QStringList{"t", "u"};
        QTest::newRow("name after a schema made later")
            << "SELECT absent_e.t" << "CREATE SCHEMA absent_e; CREATE TABLE absent_e.t (e1 int)"
            << QStringList{"*", "e1"};
    }
    void missingNameCheckedByOneStatement()
    {
        QFETCH(QString, typed);
        QFETCH(QString, make);
        QFETCH(QStringList, after);
        const QString clean = QStringLiteral("DROP TABLE IF EXISTS absent_a, sales.absent_b;"
                                             "DROP SCHEMA IF EXISTS absent_c CASCADE; DROP SCHEMA IF EXISTS absent_e CASCADE");
        QCOMPARE(FDb->exec(clean), QString());
        const auto cleanAtExit = qScopeGuard([this, clean] { FDb->exec(clean); });
        // Every statement of the popup's own session, as the server logs it.
        KvServerLog log(*FDb, QStringLiteral("all"));
        QVERIFY2(log.error().isEmpty(), qPrintable(log.error()));
        const auto quiet = qScopeGuard([this] {
            FDb->exec(QStringLiteral("ALTER DATABASE \"%1\" RESET log_statement").arg(FDb->name()));
        });
        const KvServerInfo s = FDb->server();
        TkvConnection c;
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), FDb->name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.Open();
        TOwnerWindow owner(&c, c.ServerVersion());
        owner.show();
        QApplication::setActiveWindow(&owner);
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        quint64 n = 0;
        QCOMPARE(popup(owner.memo, &c, typed, Qt::Key_Period, &n), QStringList());
        QVERIFY(n > 1);
        log.mark();
        QCOMPARE(popup(owner.memo, &c, typed, Qt::Key_Period, &n), QStringList());
        const QStringList sent = log.statements(c.BackendPID());
        QVERIFY2(sent.size() == 1, qPrintable(sent.join(QLatin1String("\n---\n"))));
        QCOMPARE(n, quint64(1));
        QCOMPARE(FDb->exec(make), QString());
        QCOMPARE(popup(owner.memo, &c, typed, Qt::Key_Period, &n), after);
    }

    // On a connection in EUC_JP or SJIS a name the set cannot hold does not fail the popup: the
    // objects and columns it can hold are offered, in their order, and no error is shown; the
    // popup says how many names it left out, each time it leaves them out.
    void namesTheCharacterSetCannotHoldLeftOut_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("inBlock"); // inside a transaction block of the user's
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("leftOut"); // names the popup says it left out
        const QStringList objects{"plain", "ＡＢＣ表"};
        const QStringList columns{"*", "b", "c"};
        QTest::newRow("objects, EUC_JP") << "EUC_JP" << "SELECT * FROM cs" << false << objects << 1;
        QTest::newRow("objects, SJIS") << "SJIS" << "SELECT * FROM cs" << false << objects << 1;
        QTest::newRow("objects, EUC_JP, in the user's block") << "EUC_JP" << "SELECT * FROM cs" << true << objects << 1;
        QTest::newRow("columns, EUC_JP") << "EUC_JP" << "SELECT cs.plain" << false << columns << 1;
        QTest::newRow("columns, EUC_JP, in the user's block") << "EUC_JP" << "SELECT cs.plain" << true << columns << 1;
    }
    void namesTheCharacterSetCannotHoldLeftOut()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, typed);
        QFETCH(bool, inBlock);
        QFETCH(QStringList, offered);
        QFETCH(int, leftOut);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE; CREATE SCHEMA cs;"
                                          "CREATE TABLE cs.plain (b int, \"列😀\" int, c text);"
                                          "CREATE TABLE cs.\"表😀\" (x int); CREATE TABLE cs.ＡＢＣ表 (y int)")),
                 QString());
        const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE")); });
        const KvServerInfo s = FDb->server();
        TkvConnection c;
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), FDb->name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.SetParam(QStringLiteral("CharacterSet"), encoding);
        c.Open();
        QCOMPARE(c.ClientEncoding(), encoding);
        const auto endBlock = blockEndedAtExit(&c);
        if (inBlock)
            c.ExecUserText(QStringLiteral("BEGIN"));
        TOwnerWindow owner(&c, c.ServerVersion());
        owner.show();
        QApplication::setActiveWindow(&owner);
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        KvDialogAnswers answers;
        quint64 n = 0;
        const QString said = QStringLiteral("クライアントの文字セット(%1)で表せない名前 %2 個を補完の候補から外しました。")
                                 .arg(encoding)
                                 .arg(leftOut);
        // The second popup takes the list it remembers, and says the same.
        for (int i = 0; i < 2; ++i) {
            QString note;
            const QStringList shownList = popup(owner.memo, &c, typed, Qt::Key_Period, &n, &note);
            QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('\n'))));
            QCOMPARE(shownList, offered);
            QCOMPARE(note, said);
        }
        QCOMPARE(PQtransactionStatus(c.Handle()), inBlock ? PQTRANS_INTRANS : PQTRANS_IDLE);
    }

    // The note of names left out has a line of its own in the popup, apart from the column
    // captions and the candidates, and shows all it says at the popup's size.
    void noteOfNamesLeftOutOnItsOwnLine_data()
    {
        QTest::addColumn<QSize>("size"); // the popup's remembered size
        const TkvCodeAssistSize first;
        QTest::newRow("first size") << QSize(first.Width, first.Height);
        QTest::newRow("smallest") << QSize(200, 100);
        QTest::newRow("wide") << QSize(420, 260);
    }
    void noteOfNamesLeftOutOnItsOwnLine()
    {
        QFETCH(QSize, size);
        QCOMPARE(FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE; CREATE SCHEMA cs;"
                                          "CREATE TABLE cs.plain (b int); CREATE TABLE cs.other (y int);"
                                          "CREATE TABLE cs.\"表😀\" (x int);"
                                          "DO $$ BEGIN FOR i IN 1..20 LOOP EXECUTE format('CREATE TABLE cs.t%s (x int)', i);"
                                          " END LOOP; END $$")),
                 QString());
        const auto dropAtExit = qScopeGuard([this] { FDb->exec(QStringLiteral("DROP SCHEMA IF EXISTS cs CASCADE")); });
        const KvServerInfo s = FDb->server();
        TkvConnection c;
        c.SetParam(QStringLiteral("Server"), s.host);
        c.SetParam(QStringLiteral("Port"), s.port);
        c.SetParam(QStringLiteral("Database"), FDb->name());
        c.SetParam(QStringLiteral("User_Name"), s.user);
        c.SetParam(QStringLiteral("Password"), s.password);
        c.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("EUC_JP"));
        c.Open();
        TOwnerWindow owner(&c, c.ServerVersion());
        owner.memo->CASize.Width = size.width();
        owner.memo->CASize.Height = size.height();
        owner.show();
        QApplication::setActiveWindow(&owner);
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        KvDialogAnswers answers;
        owner.memo->setFocus();
        typeAtEnd(owner.memo, QStringLiteral("SELECT * FROM cs"));
        QTest::keyClick(owner.memo, Qt::Key_Period);
        const auto closeAtExit = qScopeGuard([&owner] {
            owner.memo->CloseCodeAssist();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        TkvCodeAssist *p = owner.memo->CodeAssist;
        QVERIFY(p);
        QTRY_VERIFY(p->isVisible());
        // The note adds its band to the popup: as wide as remembered, at least as high.
        QCOMPARE(p->width(), size.width());
        QVERIFY2(p->height() >= size.height(), qPrintable(QDebug::toString(p->size())));
        auto *note = p->findChild<QLabel *>(QStringLiteral("lblNote"));
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QVERIFY(!note->text().isEmpty());
        QCOMPARE(note->text(), p->Note());
        const auto apart = [p, note] {
            const QRect at = note->geometry();
            return !at.intersects(p->header()->geometry()) && !at.intersects(p->viewport()->geometry()) &&
                   p->rect().contains(at);
        };
        QTRY_VERIFY2(apart(), qPrintable(QStringLiteral("note %1, captions %2, candidates %3, popup %4")
                                             .arg(QDebug::toString(note->geometry()),
                                                  QDebug::toString(p->header()->geometry()),
                                                  QDebug::toString(p->viewport()->geometry()),
                                                  QDebug::toString(p->rect()))));
        // At least one candidate still shows beside the note.
        QVERIFY(p->topLevelItemCount() > 0);
        QVERIFY2(p->viewport()->height() >= p->visualItemRect(p->topLevelItem(0)).height(),
                 qPrintable(QDebug::toString(p->viewport()->geometry())));
        // Scrolled to its end, the list shows its last candidate whole above the note.
        p->scrollToItem(p->topLevelItem(p->topLevelItemCount() - 1));
        const QRect last = p->visualItemRect(p->topLevelItem(p->topLevelItemCount() - 1));
        QVERIFY2(last.isValid() && last.top() >= 0 && last.bottom() <= p->viewport()->rect().bottom(),
                 qPrintable(QStringLiteral("last candidate %1 in %2")
                                .arg(QDebug::toString(last), QDebug::toString(p->viewport()->rect()))));
        // All of the text shows: on one line or wrapped onto lines the label is high enough for.
        const int room = note->contentsRect().width();
        const bool oneLine = note->fontMetrics().horizontalAdvance(note->text()) <= room;
        const bool wrapped = note->wordWrap() && note->heightForWidth(note->width()) <= note->height();
        QVERIFY2(oneLine || wrapped, qPrintable(QStringLiteral("text %1 wide in %2; label %3")
                                                     .arg(note->fontMetrics().horizontalAdvance(note->text()))
                                                     .arg(room)
                                                     .arg(QDebug::toString(note->geometry()))));
        // The note has a ground of its own, as the candidates have: a loud window under the
        // popup does not show through its band.
        const QColor loudColour(255, 0, 255);
        QWidget loud(&owner);
        loud.setAutoFillBackground(true);
        QPalette loudPalette = loud.palette();
        loudPalette.setColor(QPalette::Window, loudColour);
        loud.setPalette(loudPalette);
        loud.setGeometry(p->geometry());
        loud.show();
        loud.stackUnder(p);
        const QImage shot = owner.grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QRect band(note->mapTo(&owner, QPoint(0, 0)), note->size());
        QVERIFY(!band.isEmpty());
        qsizetype through = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (shot.pixelColor(QPoint(int(x * ratio), int(y * ratio))) == loudColour)
                    ++through;
        QVERIFY2(through == 0, qPrintable(QStringLiteral("%1 points of the window under the popup show in the note %2")
                                              .arg(through)
                                              .arg(QDebug::toString(band))));
    }

    // A table made in a transaction is offered while it lasts and not after its rollback, and
    // a failed definition leaves no wrong answer behind.
    void rollbackForgetsTransactionObjects()
    {
        quint64 n = 0;
        FConn->StartTransaction();
        FConn->Exec(QStringLiteral("CREATE TABLE sales.in_tx (x int)"));
        QVERIFY(popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(QStringLiteral("in_tx")));
        QCOMPARE(popup(QStringLiteral("SELECT sales.in_tx"), Qt::Key_Period, &n), (QStringList{"*", "x"}));
        FConn->Rollback();
        QVERIFY(!popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(QStringLiteral("in_tx")));
        QVERIFY(popup(QStringLiteral("SELECT sales.in_tx"), Qt::Key_Period, &n).isEmpty());

        // The user's own ROLLBACK statement, after a definition that failed half-way.
        FConn->Exec(QStringLiteral("BEGIN"));
        FConn->Exec(QStringLiteral("CREATE TABLE sales.in_tx2 (x int)"));
        QVERIFY(popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(QStringLiteral("in_tx2")));
        QVERIFY_THROWS_EXCEPTION(EkvDBError, FConn->Exec(QStringLiteral("CREATE TABLE sales.in_tx2 (x int)")));
        TkvQuery q;
        q.SetConnection(FConn.get());
        q.SetSQL(QStringLiteral("ROLLBACK"));
        q.ExecSQL();
        QVERIFY(!popup(QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n).contains(QStringLiteral("in_tx2")));
    }

    // Each connection has its own answers: a second connection reads for itself; a definition on
    // one shows in the other's next popup, whose remembered list is checked against the catalogue;
    // and a reload of a window of the second connection (F5) reads afresh.
    void connectionsKeepTheirOwnAnswers()
    {
        quint64 n = 0;
        const QString typed = QStringLiteral("SELECT * FROM sales");
        DropCodeAssistCache(nullptr);
        popup(typed, Qt::Key_Period, &n);
        QVERIFY(n > 0);

        TTestConnectionWindow cw(*FDb);
        TAssistForm form(&cw);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(form.query->Connection(), cw.OwnerConnection());
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TkvConnection *other = cw.OwnerConnection();
        const QStringList first = popup(form.memo, other, typed, Qt::Key_Period, &n);
        QVERIFY(n > 0); // not served from the first connection's answers
        cw.OwnerConnection()->Exec(QStringLiteral("CREATE TABLE sales.made_elsewhere (x int)"));
        const QStringList theirs = popup(form.memo, other, typed, Qt::Key_Period, &n);
        QVERIFY(theirs.contains(QStringLiteral("made_elsewhere")));
        QVERIFY(!first.contains(QStringLiteral("made_elsewhere")));
        // The first connection's remembered list is checked and read again: another session's
        // table shows.
        QCOMPARE(popup(typed, Qt::Key_Period, &n), theirs);
        QVERIFY(n > 1);
        // The other way round: a table dropped by the first connection is gone from the second's
        // next popup; unchanged since, the one after it is the check alone.
        FConn->Exec(QStringLiteral("DROP TABLE sales.made_elsewhere"));
        QCOMPARE(popup(form.memo, other, typed, Qt::Key_Period, &n), first);
        QVERIFY(n > 1);
        QCOMPARE(popup(form.memo, other, typed, Qt::Key_Period, &n), first);
        QCOMPARE(n, quint64(1));
        QVERIFY(KvSendMessage(&form, KV_WM_RELOAD));
        QCOMPARE(form.reloads, 1);
        QVERIFY(!popup(form.memo, other, typed, Qt::Key_Period, &n).contains(QStringLiteral("made_elsewhere")));
        QVERIFY(n > 0);

        // Closing the connection forgets its answers; a new session reads afresh.
        QVERIFY(TkvCodeAssistCache::Instance().Count(other) > 0);
        other->Close();
        QCOMPARE(TkvCodeAssistCache::Instance().Count(other), 0);
        other->Open();
        popup(form.memo, other, typed, Qt::Key_Period, &n);
        QVERIFY(n > 0);
        QVERIFY(TkvCodeAssistCache::Instance().Count(other) > 0);
    }

    // A child window that holds an editor answers the editor's request itself: "." in the
    // editor opens the popup with the server's names, also inside a work area, and the chosen
    // lower-case name goes in unchanged whatever UseLowerName says.
    void childWindowAnswersCodeAssist()
    {
        TTestConnectionWindow cw(*FDb);
        cw.FDBVer = 999999;
        QMdiArea area;
        area.resize(800, 600);
        auto *form = new TPlainForm(&cw);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        std::unique_ptr<TPlainForm> own(form);
        QMdiSubWindow *sub = area.addSubWindow(form);
        area.show();
        sub->show();
        QApplication::setActiveWindow(&area);
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QCOMPARE(form->memo->CodeAssistOwner(), form);
        for (TkvMemo *m : {form->memo, form->other}) {
            m->setFocus();
            typeAtEnd(m, QStringLiteral("SELECT * FROM sales"));
            QTest::keyClick(m, Qt::Key_Period);
            QVERIFY(m->CodeAssist);
            QVERIFY(m->CodeAssist->isVisible());
            QVERIFY(m->CodeAssist->CaptionList.contains(QStringLiteral("order_lines")));
            QTest::keyClicks(m->CodeAssist, QStringLiteral("order_l"));
            QTest::keyClick(m->CodeAssist, Qt::Key_Return);
            QCOMPARE(m->text(), QStringLiteral("SELECT * FROM sales.order_lines"));
        }
        // A mixed-case name still needs its quotes.
        TkvMemo *m = form->memo;
        m->setFocus();
        typeAtEnd(m, QStringLiteral("SELECT o FROM sales.orders o WHERE o"));
        QTest::keyClick(m, Qt::Key_Period);
        QVERIFY(m->CodeAssist);
        QTest::keyClicks(m->CodeAssist, QStringLiteral("Am"));
        QTest::keyClick(m->CodeAssist, Qt::Key_Return);
        QCOMPARE(m->text(), QStringLiteral("SELECT o FROM sales.orders o WHERE o.\"Amount\""));
        sub->setWidget(nullptr);
    }

    // A connection's answers go with it, so that no later connection at the same address can
    // find them.
    void destroyedConnectionForgotten()
    {
        const KvServerInfo s = FDb->server();
        auto make = [&] {
            auto *c = new TkvConnection;
            c->SetParam(QStringLiteral("Server"), s.host);
            c->SetParam(QStringLiteral("Port"), s.port);
            c->SetParam(QStringLiteral("Database"), FDb->name());
            c->SetParam(QStringLiteral("User_Name"), s.user);
            c->SetParam(QStringLiteral("Password"), s.password);
            c->Open();
            return c;
        };
        TkvConnection *c = make();
        quint64 n = 0;
        w->query->SetConnection(c);
        popup(memo(), c, QStringLiteral("SELECT * FROM sales"), Qt::Key_Period, &n);
        QVERIFY(TkvCodeAssistCache::Instance().Count(c) > 0);
        TkvConnection *const address = c;
        delete c;
        QCOMPARE(TkvCodeAssistCache::Instance().Count(address), 0);
        w->query->SetConnection(FConn.get());
    }
};

KV_TEST_MAIN(TestKvCodeAssist)
#include "test_kvcodeassist.moc"
