// The execution window of a stored routine: the routine's arguments in a tree where the user
// types their values, the call statement built from them, and the values after the call in the
// output pane, each under its own argument.
//
// The statement is built by free functions over small values (TkvExecArg, TkvExecTarget), so the
// rules of every server and routine kind can be read and checked without a window:
// - functions:        SELECT * FROM name(args)  (an array result one element per line)
// - procedures:       CALL name(args) on servers that have them (11 and later)
// - aggregates:       SELECT name(args) [WITHIN GROUP (ORDER BY args)]
// - Advanced Server:  the anonymous blocks of its own procedures and package routines.
#pragma once

#include "kvforms.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QTreeWidgetItem;
class TfrmObject;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;
class TkvTreeNode;
class TkvTreeView;

// The role of an argument node, as its image tells it.
enum TkvExecImage { eiResult = 79, eiIn = 80, eiOut = 81, eiInOut = 82 };

// One node of the argument tree: an argument (or the result) and, for a composite argument,
// its attributes.
struct TkvExecArg {
    QString Name;
    QString TypeText;  // the type name, "[]" appended for arrays
    // The declared type as a cast names it, with its schema (a pseudo-type such as "any" none):
    // every value the call writes is cast to it, so the call reaches the routine chosen and
    // none of its overloads.
    QString CastType;
    QString Value;     // as the user typed it: an SQL literal ("NULL" passes NULL also where
                       // the argument has a default)
    QString Mode;      // "IN", "OUT", "IN/OUT", "VARIADIC", "TABLE" ("OUT" for the result)
    int Image = eiIn;
    bool Composite = false;
    bool Array = false;
    // An input argument with a DEFAULT: left blank, it takes the routine's default (the call leaves
    // it out, or writes Default in its place where leaving it out would not reach this routine).
    bool HasDefault = false;
    QString Default;   // the default's expression as the server writes it ("" when unknown)
    QList<TkvExecArg> Items;
};

// What the statement builders need to know of the routine and the server.
struct TkvExecTarget {
    int ObjType = 52;          // 51 procedure, 52 function, 53 package, 128 aggregate
    int SubObjType = -1;       // a package's chosen routine: 51 or 52
    QString Schema;
    QString Name;
    QString SubProgram;        // a package's chosen routine
    bool PostgresPlus = false;
    int DBVer = 0;
    bool NativeProcedure = false; // pg_proc.prokind 'p' (PostgreSQL 11 and later): CALL
    QString AggKind;              // pg_aggregate.aggkind: "n", "o" or "h" ("" for no aggregate)
    int DirectArgs = 0;           // ordered-set aggregates: the number of direct arguments
    // The numbers of leading arguments with which a call that leaves out the rest might reach
    // another routine of the same schema and name (one that takes as many arguments of the same
    // types, its own defaults or variadic array filling the rest): the server could not choose.
    QList<int> AmbiguousCounts;
};

// A placeholder of an anonymous block, bound to one node's value as text.
struct TkvExecBind {
    QString Name;  // "0", "1", ... (the placeholder ":0")
    QString Value;
    int Image = eiIn;
};

struct TkvExecStatement {
    QStringList Lines;           // the statement text, one line each
    bool Open = false;           // run as a query (rows come back)
    QList<TkvExecBind> Binds;
    QString Text() const { return Lines.join(QStringLiteral("\r\n")); }
};

// The routine's name as the call writes it: quoted so that the server reads back exactly the
// catalogue's names, always with its schema (a path the user set in the session must not lead the
// call to a namesake), a package's routine after the package's name.
QString ExecRoutineName(const TkvExecTarget &Target);
// The value of one input node in the argument list: NULL when blank, an array literal for
// array nodes, a row for composite nodes, VARIADIC before a variadic array; cast to the node's
// declared type when it has one (CastType).
QString ExecArgumentValue(const TkvExecArg &Arg);
// The statement that calls the routine with the values of the argument tree. Blank trailing
// inputs that have a default are left out (the routine's defaults fill them); where leaving one
// out could reach another routine, or a later argument holds a value, its default expression is
// written in its place, cast as every value is.
TkvExecStatement BuildExecStatement(const TkvExecTarget &Target, const QList<TkvExecArg> &Roots);
// Advanced Server before 9.2.2: DECLARE one variable per node, CALL the procedure with them.
QStringList BuildCallBlock(const QString &Name, const QList<TkvExecArg> &Roots);
// The root nodes that receive a column of the call's result, in column order.
QList<int> ExecOutputColumns(const TkvExecTarget &Target, const QList<TkvExecArg> &Roots);
// The path of a node for the output pane: ancestors' texts and the node's joined by "."; an
// empty text is "(i)", written without the period before it.
QString ExecNodePath(const QStringList &TextsFromRoot);

// Registers the window as the execute command of connection windows and the work space.
void KvRegisterExecProcWindow();

class TfrmExecProc : public TkvForm {
    Q_OBJECT
public:
    enum TExecStatus { esRunning, esEndComplite, esEndError };

    // Opens the window (or brings the open one for the same routine forward and returns null).
    static TfrmExecProc *Open(TfrmObject *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                              quint32 p_intOID);

    TfrmExecProc(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType, quint32 p_intOID);
    ~TfrmExecProc() override;

    // The caption the window takes for that routine.
    static QString ExecCaption(TfrmObject *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                               const QString &TypeList);

    QToolBar *tolCmd = nullptr;
    QAction *btnExec = nullptr;
    QAction *btnExit = nullptr;
    QWidget *pnlName = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtName = nullptr;
    QWidget *pnlSubProgram = nullptr;
    TkvComboBox *cmbSubProgram = nullptr;
    TkvTreeView *lstParam = nullptr;
    QLineEdit *txtParam = nullptr;
    QSplitter *spl1 = nullptr;
    QPlainTextEdit *txtOutput = nullptr;

    TExecStatus wExecStatus = esRunning;

    void btnExecClick();
    void cmbSubProgramSelect();
    // The argument tree as the statement builders take it (the pending edit stored first).
    QList<TkvExecArg> ArgumentTree();
    TkvExecTarget Target() const { return FTarget; }
    // The text of the last statement run.
    QString LastStatement() const { return FLastStatement; }

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *e) override;

private:
    void BuildParamTree();
    void FillSubPrograms();
    QString GetArgTypeList(quint32 Oid);
    TkvExecArg GetArgTypeInfo(quint32 TypeOid, bool WithItems);
    // The default expression of each of the routine's ArgCount arguments ("" for none).
    QStringList ArgDefaults(int ArgCount);
    // TkvExecTarget::AmbiguousCounts for the routine.
    QList<int> AmbiguousArgCounts();
    void ShowResults(const QList<QStringList> &Columns);
    void StorePendingEdit();
    void PlaceEditor();
    void SelectNeighbour(bool Next);
    TkvQuery *Query();

    TfrmObject *FOwner = nullptr;
    TkvExecTarget FTarget;
    quint32 L_intOID = 0;
    QString L_strTypLst;
    TkvTreeNode *FPreNode = nullptr;
    QString FLastStatement;
    bool FShownOnce = false;
    int FOutputHeight = -1;
    QList<QPair<QString, QString>> FSubPrograms; // name, key
};
