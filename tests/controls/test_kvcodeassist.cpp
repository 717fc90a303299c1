// Code completion end to end: real key events in an editor, the owner window answering 0x8003
// with ShowCodeAssist, catalogue look-ups on the test server, and the popup's filtering and
// acceptance.
#include "kvtest.h"

#include "kvdb.h"
#include "kvevents.h"
#include "kvmemo.h"
#include "kvsub_codeassist.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>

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

} // namespace

class TestKvCodeAssist : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<KvTestDatabase> FDb;
    std::unique_ptr<TkvConnection> FConn;
    std::unique_ptr<TOwnerWindow> w;

    TkvMemo *memo() { return w->memo; }
    void typeAtEnd(const QString &text)
    {
        memo()->setText(text);
        const int last = memo()->lines() - 1;
        memo()->setCursorPosition(last, int(memo()->text(last).size()));
    }
    QStringList shown() const
    {
        QStringList out;
        TkvCodeAssist *p = w->memo->CodeAssist;
        for (int i = 0; p && i < p->topLevelItemCount(); ++i)
            out << p->topLevelItem(i)->text(0);
        return out;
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
            "CREATE FUNCTION calc(p_in int, OUT p_out text, INOUT p_io int) LANGUAGE plpgsql AS $$BEGIN END$$;"
            "CREATE SCHEMA many;"
            "DO $$ BEGIN FOR i IN 1..150 LOOP EXECUTE format('CREATE TABLE many.m_%s (x int)', lpad(i::text, 3, '0'));"
            " END LOOP; END $$;"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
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
        QVERIFY2(memo()->text().endsWith(QLatin1String("WHERE o.\"order_id\"")), qPrintable(memo()->text()));
    }

    // The columns of a table named directly, as well as of the kinds the original lookups missed.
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
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM sales.\"order_lines\""));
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
        QCOMPARE(memo()->text(), QStringLiteral("SELECT emp.\"ename\""));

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
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM sales.\"orders\"."));
        QVERIFY(memo()->CodeAssist);
        QCOMPARE(memo()->CodeAssist->CaptionList, (QStringList{"*", "order_id", "customer", "Amount"}));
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
        QCOMPARE(memo()->text(), QStringLiteral("SELECT 社員.\"氏名\""));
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
        QCOMPARE(memo()->text(), QStringLiteral("SELECT * FROM many.\"m_150\"\t"));
    }

    // A catalogue failure is told to the user; no half-filled popup stays behind.
    void catalogueErrorShown()
    {
        TkvConnection closed;
        TOwnerWindow other(&closed, 150000);
        other.memo->setText(QStringLiteral("SELECT emp"));
        other.memo->setCursorPosition(0, 10);
        QStringList messages;
        TkvDialogHookScope hook([&](TkvDialogRequest &r) {
            messages << r.Text;
            return IDOK;
        });
        QTest::keyClick(other.memo, Qt::Key_Period);
        QCOMPARE(other.requests, 1);
        QCOMPARE(messages.size(), 1);
        QVERIFY(!messages[0].isEmpty());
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
};

KV_TEST_MAIN(TestKvCodeAssist)
#include "test_kvcodeassist.moc"
