// The base of every definition window (tables, constraints, indexes, triggers, views, routines
// ...): one object of a connection window shown on pages, read from the catalogue again on every
// page change, changed through a DDL script that goes the one compile road (preview, execution,
// commit), dropped through the one delete, and written headless as a script for script output.
//
// What a kind adds: its controls and pages, LoadDefinition, and (once it can change the object)
// the hooks of the road: CheckInput, GetCompileScript, AfterCompile, GetDropScript and
// GetSourceCreate. The sequences themselves belong to the base and no kind overrides them.
#pragma once

#include "fddlexec.h"
#include "kvcommands.h"
#include "kvforms.h"
#include "kvsub_types.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class KvProgramPathScope;
class TfraCross;
class TfraGrant;
class TfrmObject;
class TkvComboBox;
class TkvConnection;
class TkvQuery;
class TkvMemo;
class TkvStrEdit;
class TkvRegistry;

// The schema and name bar of a window's command tool bar: "スキーマ" and an editable schema box,
// "名前" and a name box, and for an object that belongs to a table "テーブル" and a table box.
struct TkvNameBarStyle {
    int SchemaWidth = 120; // minimum widths of the boxes
    int NameWidth = 160;
    int TableWidth = 0;    // the table box's; 0: no table box
    int ListRows = 0;      // rows the schema and table lists drop down; 0: the toolkit's default
    bool LowerCase = true; // what is typed into the boxes goes to lower case
    bool AutoSave = false; // the boxes keep their first texts as the saved values
    bool ListSchemas = true; // a new object's schema box lists the owner's schemas
};

struct TkvNameBar {
    QWidget *Panel = nullptr; // "pnlName"
    TkvComboBox *Schema = nullptr; // "cmbSchema"
    TkvStrEdit *Name = nullptr; // "txtName"
    TkvComboBox *Table = nullptr; // "cmbTableName", null without a table box
};

// Adds the bar to Bar showing Schema and Name; the schema box lists Schemas.
TkvNameBar KvAddNameBar(QToolBar *Bar, const QString &Schema, const QString &Name, const QStringList &Schemas,
                        const TkvNameBarStyle &Style);

class TkvDefineForm : public TkvForm {
    Q_OBJECT
public:
    // The caption of a definition window: Kind, " - " and schema "." name " @ " database "/"
    // server ":" port of the owner's connection (schema "." table "." name for an object of a
    // table, when Table is given; the name alone for an object without a schema: a role, a
    // schema, a tablespace); Kind and " - 新規" for a new object.
    static QString DefineCaption(TfrmObject *Owner, const QString &Kind, const QString &Schema,
                                 const QString &ObjectName, const QString &Table = QString());
    // The messages of the compile's first checks.
    static QString NoNameText();   // "名前を入力して下さい。"
    static QString NoSchemaText(); // "スキーマ名を入力して下さい。"
    static QString NoChangeText(); // "変更箇所が見つかりませんでした。"
    // When a window of that class holding the object Id of Owner's database is open (Holds),
    // brings it to the front and raises EkvAbort (the opening stops silently). A new object (no
    // name) never counts.
    static void CheckDuplicate(const QMetaObject &Class, TfrmObject *Owner, const TkvObjectId &Id);
    // The open sequence of a window's Open: when a window of class T holding Id (the object as
    // the window built for Request holds it) is open it is brought to the front and EkvAbort
    // raised; else T is built for Request and StartAndShow starts it in OpenMode.
    template <class T>
    static T *OpenWindow(TfrmObject *Owner, const TkvObjectRequest &Request, const TkvObjectId &Id, TOpenMode OpenMode)
    {
        CheckDuplicate(T::staticMetaObject, Owner, Id);
        auto *w = new T(Owner, Request, smShow);
        StartAndShow(w, OpenMode);
        return w;
    }

    // The text of a page whose content is not part of the program yet.
    static QString PageNotAvailableText();

    ~TkvDefineForm() override;

    TfrmObject *Owner() const;
    // The object the window shows (its name once a new object has been made).
    const TkvObjectId &Id() const { return FId; }
    // Whether the window shows the object Id of a database as Owner's connection names it (its
    // server, database and port): the same kind, schema and name, the same table and object id
    // where both name one, and for a routine or aggregate always the same object id. Overloads of one name are told apart
    // by their ids, never by how their argument types read. A new object's window holds none.
    bool Holds(TfrmObject *Owner, const TkvObjectId &Id) const;
    QString Schema() const { return FId.Schema; }
    // The schema a window's schema box names. The box folds what it shows to lower case (unless
    // upper-case names are allowed), the name of the window's own schema as well: that folded
    // name means the window's own schema in its real case. A schema of the box's list is the
    // catalogue's as it stands; any other text is typed (a name in quotes loses them).
    QString ChosenSchema(const QString &Typed) const;
    QString ObjectName() const { return FId.Name; }
    QString Kind() const { return FKind; }
    QString LayoutKey() const { return QStringLiteral("GUI\\") + FLayoutKey; }

    // Command tool bar and the common commands.
    QToolBar *tolCmd = nullptr;
    // The schema and name bar on the command tool bar (AddNameBar).
    QWidget *pnlName = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtName = nullptr;
    QAction *actCompile = nullptr; // "作成(&C)"
    QAction *actDelete = nullptr;  // "削除(&D)"
    QAction *actRefresh = nullptr; // "戻す(&R)"
    QAction *actExit = nullptr;    // "終了(&X)"

    QTabWidget *pagObject = nullptr;
    // The standard pages (null when the window has not added them).
    QWidget *tabSource = nullptr;
    TkvMemo *txtSource = nullptr; // made only for a window that can write its DDL
    // The source editor, made on first use when the window asked for it late (AddSourcePage).
    TkvMemo *SourceEditor();
    QWidget *tabData = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    // The privilege frame AddGrantPage places for the window's own object (null for a kind
    // without privileges). Its statements follow the window's own in every compile.
    QPointer<TfraGrant> fraGrant;
    TfraCross *fraCross = nullptr; // made when the cross-reference page is first shown
    // The frames of the privilege and cross-reference pages, made on first use (null when the
    // window has no such page, or another frame was placed there).
    TfraGrant *GrantFrame();
    TfraCross *CrossFrame();
    // Brings the commands' enabled states up to date after a frame changed the window.
    void RefreshCommands() { UpdateCommands(); }
    // Marks the window changed or not; 作成 follows at once, whoever marked it.
    void SetModified(bool Value)
    {
        const bool changed = Value != Modified();
        TkvForm::SetModified(Value);
        if (changed && !FPageGuard)
            UpdateCommands();
    }
    // The report text of the objects the window's object uses (Referenced false) or that use it
    // (true): every descendant of the cross-reference tree's first node, depth first, each on a
    // line after two ideographic blanks per level below the first. The trees are read once.
    QString CrossReportText(bool Referenced);

    // Places a frame on the data, privilege or cross-reference page in place of the text that
    // says the page is not available yet. The page takes ownership.
    void SetDataFrame(QWidget *Frame);
    void SetGrantFrame(QWidget *Frame);
    void SetCrossFrame(QWidget *Frame);
    // The same for any page of the window; a null Frame puts the not-available text back.
    QWidget *SetPageFrame(QWidget *Page, QWidget *Frame);
    // The frame placed on a page, null while the page shows the not-available text.
    QWidget *PageFrame(QWidget *Page) const;
    // The label shown on a page without content, null once a frame is placed.
    QLabel *PagePlaceholder(QWidget *Page) const;

    // Reads the object again; false when the catalogue no longer returns it (shown windows say
    // so with "定義情報を読み込めませんでした。"). A reading that fails on the source page (a
    // lost session) leaves the page saying so (SourceUnread) and passes the failure on; the page
    // is read again once the owner's session is back.
    bool LoadAll();
    // Whether the source page shows no text because it could not be read: it says so above its
    // editor, and a compile from it sends nothing.
    bool SourceUnread() const { return FSourceUnread; }
    // The text the source page says when it could not be read.
    static QString SourceUnreadText();
    // Whether Page shows nothing of the object because reading it failed: the source page
    // (SourceUnread), or a page of the kind's own controls (the definition page, the storage
    // page), which then says DefineUnreadText above them. A compile from such a page sends
    // nothing; the pages are read again once the owner's session is back.
    bool PageUnread(QWidget *Page) const;
    // The text a page of the kind's own controls says when it could not be read.
    static QString DefineUnreadText();

    // Readies a window that is never shown (source mode smText: script output, reports): takes its
    // owner's connection and reads the object. Raises EkvDBError when the object is gone.
    void StartHeadless();

    // The object's DDL as script lines, for script output: the window is built invisibly in
    // source mode smText for this. Raises EkvDBError when the object is gone.
    QStringList Script();

    // Whether the window can write the object's DDL yet (its source page and compile).
    virtual bool CanCompile() const { return false; }

    // The compile command, one road for every kind: the focused control is left (a name typed
    // and not yet left counts), the name and schema are checked, then the kind's own input
    // (CheckInput); a new object takes the typed name; the kind's statements (GetCompileScript)
    // and the privilege page's run through KvCompileScript (preview, source backups, execution,
    // all or nothing as the kind asks); after a successful run the window shows the object as
    // made (AfterCompile may close it instead). Nothing runs for a window that is not shown.
    void Compile(QObject *Sender) final;
    void Reload(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The delete command, one for every kind: "オブジェクトを削除しますか？" (with the
    // "CASCADE オプション" box where the kind drops dependents on request), the kind's drop
    // statements run at once on the owner's session, "オブジェクトが削除されました。", the
    // object lists are refreshed (TellsListsAfterDelete) and the window closes. True when the
    // object was dropped.
    bool DeleteObject();

    // Spreadsheet reports of the window (fdefine_report.cpp): the report definitions of the data
    // folder whose TYPE is the window's report kind are items of its report menus.
    // The kind of report the window writes (rtTable, rtView); 0: none.
    virtual quint8 ReportKind() const { return 0; }
    // Writes the report RepName of the object as the window shows it to FileName; raises on
    // failure (EkvDocFormat, EkvDocVersion, EkvXlsxError, EkvDBError).
    virtual void OutputExcelReport(const QString &RepName, const QString &FileName);
    // Rebuilds the report items of the menus given to SetReportMenus: one per definition of the
    // window's kind, in the order of the main window's report menu; a definition that cannot be
    // read is left out. Also run when the main window's report list changes.
    void SetReportList();
    // The report command: a save dialog (KvChooseReportFile) proposes the object's name in the
    // spreadsheet folder; the report is written, "ファイルが出力されました。" said and the folder
    // kept as the next proposal. Nothing for a new object or one with unsaved changes.
    void ReportClick(const QString &RepName);
    // The report items as last made (the same report may appear once per menu).
    QList<QAction *> ReportActions() const { return FReportActions; }
    // Whether a successful compile and a delete tell every connection window to read its object
    // list again (RefreshObjectWindows). Kinds whose objects the lists do not show, or whose
    // windows leave the lists alone, say no.
    virtual bool TellsListsAfterCompile() const { return true; }
    virtual bool TellsListsAfterDelete() const { return true; }

protected:
    // Mode smText builds a window that is never shown (script output).
    TkvDefineForm(TfrmObject *AOwner, const TkvObjectId &Id, const QString &Kind, const QString &LayoutKey,
                  TSourceMode Mode);

    // The end of construction, once the derived window's controls exist: caption, new flag, page
    // by open mode and the first load. Raises EkvAbort when the object cannot be read.
    void StartWindow(TOpenMode OpenMode);
    // StartWindow, then the window joins the main window's work area; a window that cannot start
    // is freed and the exception passed on. The window opens with the focus in a field, never on
    // a button of its tool bar: a new object's window in its first box (NewObjectFocus), an
    // existing object's in its first field (OpeningFocus).
    static void StartAndShow(TkvDefineForm *Window, TOpenMode OpenMode);
    // The box that has the focus when a new object's window opens.
    virtual QWidget *NewObjectFocus() const;
    // The field that has the focus when an existing object's window opens: the name box where it
    // can be typed in, else the field of the page shown that every window opens on (KvFirstField:
    // a box before a list or editor, never a cell grid), else the name box; null when none.
    QWidget *OpeningFocus() const;

    // Adds the schema and name bar to the command tool bar, showing the window's schema and name;
    // for a new object shown to the user the schema box lists AOwner's schemas (unless Style
    // says otherwise). Sets pnlName, cmbSchema and txtName; the table box is returned.
    TkvNameBar AddNameBar(TfrmObject *AOwner, const TkvNameBarStyle &Style);

    // Combo lists the owner's schemas each time it drops down, keeping its text.
    void ListSchemasOnDropDown(TkvComboBox *Combo);

    // Adds a page to pagObject with a vertical layout; returns the page.
    QWidget *AddPage(const QString &ObjectName, const QString &Caption);
    // A page that shows the not-available text until a frame is placed on it.
    QWidget *AddPendingPage(const QString &ObjectName, const QString &Caption);
    // The standard pages, added where the window wants them in its page order.
    // MadeWhenShown: the editor is made when the page is first shown or its text first set, for
    // a window that reads nothing of the editor before (most windows open on another page).
    void AddSourcePage(bool MadeWhenShown = false);
    void AddDataPage();
    void AddGrantPage();
    void AddCrossPage();
    // The layout of a page added by AddPage.
    QVBoxLayout *PageLayout(QWidget *Page) const;
    // Shows or hides a page (hidden pages keep their place).
    void SetPageVisible(QWidget *Page, bool Visible);
    bool PageVisible(QWidget *Page) const;
    QWidget *CurrentPage() const;

    // Reads the object from the catalogue into the controls; false when it is gone.
    virtual bool LoadDefinition() = 0;
    // The CREATE script of the object as it stands in the window.
    virtual QStringList GetSourceCreate() { return {}; }
    // GetSourceCreate read under the program's search path, for what the window prints or saves
    // besides its source page.
    QStringList SourceText();

    // Hooks of the compile road (Compile).
    // The kind's checks after the name and schema: a missing input is said, its box gets the
    // focus, and false stops the compile.
    virtual bool CheckInput() { return true; }
    // The table a new object is made on (triggers, constraints, indexes).
    virtual QString NewObjectTable() const { return QString(); }
    // The statements that apply the window's changes (each followed by a ";" line), empty when
    // nothing changed; the privilege page's statements follow them. Target comes filled from
    // CompileTarget and may be changed for this compile (all or nothing, preview, ...). False
    // stops the compile with nothing run (a question answered No, a failure already said).
    virtual bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target);
    // After a successful compile, before the window reads the object again; WasNew tells a
    // creation. False closes the window instead (an object the window cannot show again).
    virtual bool AfterCompile(bool WasNew) { Q_UNUSED(WasNew); return true; }
    // Whether the delete command offers "CASCADE オプション".
    virtual bool DropAsksCascade() const { return false; }
    // The statements of the delete command (each followed by a ";" line); empty disables it.
    virtual QStringList GetDropScript(bool Cascade) { Q_UNUSED(Cascade); return {}; }
    // Whether the drop statements cannot run in a transaction block (KvRunOutsideTransaction).
    virtual bool DropOutsideTransaction() const { return false; }
    // The editors of the kind's own pages whose text goes into its statements as it stands (a
    // CHECK expression, an index's expressions), those the window uses as it stands now. A
    // compile from those pages while one of them holds no statement (blank lines and comments
    // only) sends nothing and says that nothing changed, as an emptied source page does; a page
    // that could not be read shows them empty, as the source page shows its editor.
    virtual QList<TkvMemo *> StatementEditors() const { return {}; }

    // Appends the privilege page's statements to Script; false when the user declined a
    // withdrawal they need (nothing should run then).
    bool AppendGrantSource(QStringList &Script);
    // Loads the privilege page for the object (a routine passes its argument types, a type its
    // kind letter, by overriding this).
    virtual void ShowGrantPage();
    // What the compile road is told of the object and of how the kind's statements run; the
    // object comes from Id.
    virtual TkvCompileTarget CompileTarget() const;
    // Extra layout values under the window's key (the key is open); null when nothing was saved
    // yet, so the defaults apply.
    virtual void LoadLayoutValues(const TkvRegistry *Registry) { Q_UNUSED(Registry); }
    virtual void SaveLayoutValues(TkvRegistry &Registry) { Q_UNUSED(Registry); }
    // What the cross-reference page needs beside the schema and name: the table of a trigger or
    // rule (the object's table), the argument types of a routine.
    virtual QString CrossTable() const { return FId.Table; }
    virtual QString CrossParams() const { return QString(); }
    // After every page change and reload, once the definition is read.
    virtual void PageShown(QWidget *Page) { Q_UNUSED(Page); }
    // The enabling rules of the common commands.
    virtual void UpdateCommands();

    // The caption of the window and of its frame in the work area (numbered as TkvForm's
    // SetCaptions numbers a second window of the kind with the same caption).
    void SetWindowCaption(const QString &Caption);
    // Changes the schema and name (a new object after its first compile).
    void SetObjectName(const QString &Schema, const QString &ObjectName);
    // The table and the object id, once the catalogue has told them.
    void SetObjectTable(const QString &Table) { FId.Table = Table; }
    void SetObjectOID(quint32 OID) { FId.OID = OID; }
    void ChangedIsNew() override;

    // The menus that carry the report items, each after a separator at its end.
    void SetReportMenus(const QList<QMenu *> &Menus);

    bool FormCloseQuery() override { return true; }
    void showEvent(QShowEvent *e) override;

    QVBoxLayout *FMainLayout = nullptr;

private:
    void PageChanging(int NewIndex);
    void PageChange();
    void FillSource();
    // Shows or takes away the source page's notice that its text could not be read; with it the
    // editor is emptied.
    void SetSourceUnread(bool Unread);
    // The same for any page the object is read into: the source page as above, a page of the
    // kind's own controls with a notice above them (the data, privilege and cross-reference pages
    // read on their own and are left alone).
    void SetPageUnread(QWidget *Page, bool Unread);
    // Whether one of the statement editors in use holds no statement.
    bool StatementEditorEmptied() const;
    // Whether the source page's text holds no statement (blank lines and comments only): a
    // compile from it asks the kind for nothing then.
    bool SourceHoldsNoStatement() const;

    // The compile's first checks (name and schema, then the kind's); false stops it.
    bool CheckCompileInput();

    QString FKind, FLayoutKey;
    TkvObjectId FId;
    QString FTaskText; // the task button's text before its number
    int FLastPage = -1;
    bool FPageGuard = true; // no page-change handling until the window has started
    bool FShownOnce = false;
    bool FCrossRead = false; // the cross-reference trees read for a report
    bool FFillingSource = false; // the source page takes the window's own text, not an edit
    bool FSourceUnread = false;  // the source page's text could not be read
    QLabel *FSourceUnreadLabel = nullptr; // the page's notice of it, made on first need
    QList<QWidget *> FUnreadPages; // pages of the kind's own controls that could not be read
    QList<QPointer<QMenu>> FReportMenus;
    QList<QAction *> FReportActions;
    bool FReportListFollows = false; // connected to the main window's report list
    // The program's search path from the window's creation until it has read the object first:
    // what a kind reads while its controls are made (statements sent ahead) runs under it too.
    std::unique_ptr<KvProgramPathScope> FCreationPath;
};

// Why an object's DDL could not be written: its definition could not be read (it is gone).
QString KvLoadFailedText(const QString &Schema, const QString &Name);

// Binds the requests of a bulk script writer to Query's text[] values: their schemas to :SCHEMAS,
// their names to :<NamesParam> and, with Tables, their tables to :TABLES, side by side in the
// requests' order.
void KvBindBulkRequests(TkvQuery &Query, const QList<TkvObjectRequest> &Requests,
                        const QString &NamesParam = QStringLiteral("NAMES"), bool Tables = false);

// Opens Query read-only on Connection with Sql, the requests bound (KvBindBulkRequests), and
// fetches every row.
void KvOpenBulkQuery(TkvQuery &Query, TkvConnection *Connection, const QString &Sql,
                     const QList<TkvObjectRequest> &Requests, const QString &NamesParam = QStringLiteral("NAMES"),
                     bool Tables = false);

// A definition window built invisibly in source mode smText to write its DDL: T's constructor
// takes (Owner, Request, Mode).
template <class T>
QStringList KvDefineScript(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    std::unique_ptr<T> w(new T(Owner, Request, smText));
    return w->Script();
}
