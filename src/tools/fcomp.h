// The object comparison window ("オブジェクト比較"): the objects of the chosen kinds of two places,
// each an open connection and one schema or every schema, paired by kind and name (routines also
// by their argument types, triggers and rules by their table), the DDL of both members of each
// pair compared, and one list of what is equal, different or present on one side only; four boxes
// choose the rows shown. Either side's object opens from the list; the list goes to a spreadsheet
// or the clipboard.
#pragma once

#include "fcomp_match.h"
#include "kvforms.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TfrmObject;
class TkvComboBox;
class TkvListView;

class TfrmComp : public TkvForm {
    Q_OBJECT
public:
    // A new comparison window of the connection (several may be open at once); both sides start
    // on AOwner with every schema.
    static TfrmComp *ShowWindow(TfrmObject *AOwner);
    explicit TfrmComp(TfrmObject *AOwner);
    ~TfrmComp() override;

    // Upper panel.
    QWidget *pnlComp = nullptr;
    QGroupBox *grpOption = nullptr, *grpSide1 = nullptr, *grpSide2 = nullptr;
    QCheckBox *chkEqurl = nullptr, *chkNotEqurl = nullptr, *chkOnly1 = nullptr, *chkOnly2 = nullptr;
    QComboBox *cmbDBName1 = nullptr, *cmbDBName2 = nullptr;
    TkvComboBox *cmbSchema1 = nullptr, *cmbSchema2 = nullptr;
    // Kind bar: one check button per kind (object type code in its property "code").
    QToolBar *pnlNewObj = nullptr;
    QList<QToolButton *> KindButtons;
    // Command bar.
    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr;
    QMenu *popOutput = nullptr;
    // Result list: caption = object name; sub items schema, kind, supplement 1 and 2, result,
    // side-1 and side-2 object ids (hidden).
    TkvListView *lstComp = nullptr;
    QMenu *popObject = nullptr;
    QAction *mnuOpen = nullptr, *mnuOpen1 = nullptr, *mnuOpen2 = nullptr;

    // The connection windows of the two sides (side 1 is the window's owner).
    TfrmObject *Side1() const;
    TfrmObject *Side2() const { return OwnerForm2; }
    // Picks a side's connection (it must be listed in the main window) and schema text.
    void SetSide(int Side, TfrmObject *Form, const QString &Schema);
    // Presses exactly the kind buttons of these codes.
    void SetKinds(const QList<int> &Codes);

    // The run command: the checks, then the run.
    void btnExecClick();
    // Runs the comparison; false when Escape stopped it (or a side's list was stopped, in which
    // case nothing is listed).
    bool ExecCompare();
    // The rows of the last run (all of them, whatever the boxes show).
    const QList<TkvCompRow> &Results() const { return FRows; }
    bool SchemaLess() const { return FSchemaLess; }

    // Open the selected rows' objects: on both sides, on side 1, on side 2.
    void mnuOpenClick();
    void mnuOpen1Click();
    void mnuOpen2Click();

    // The listed rows as written out: caption, schema, kind, supplement 1 and 2, result, with
    // line breaks turned into blanks. Header: the captions of those six columns.
    QStringList OutputHeader() const;
    QList<QStringList> OutputRows() const;
    // Spreadsheet and clipboard output of the list.
    void actExcelExecute();
    void actCopyExecute();

    void cmbDBName1Change();
    void cmbDBName2Change();
    void cmbSchemaDropDown(int Side);
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void fillDBCombos();
    TfrmObject *comboForm(QComboBox *Combo) const;
    // The objects of Schemas on Form's session, in one read (false: Escape).
    bool readList(TfrmObject *Form, const QStringList &Schemas, QList<TkvCompEntry> &List,
                  const std::function<bool()> &Escape);
    QString sideDDL(int Side, const TkvCompEntry &Entry);
    // The DDL of compared entries written ahead by the kinds' bulk writers on Form's session.
    static void prefetch(TfrmObject *Form, TkvCompTexts &Texts, const QList<TkvCompEntry> &Entries);
    void showRows();
    void addRow(int Index);
    void openRows(bool Side1, bool Side2);
    void updateActions();
    void FormResize();

    QPointer<TfrmObject> OwnerForm2;
    QList<TkvCompRow> FRows;
    bool FSchemaLess = false;
    TkvCompTexts FTexts[2];
    bool FShownOnce = false;
};

// Registers the main window's command オブジェクト比較(&C).
void KvRegisterCompWindow();
