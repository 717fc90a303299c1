// The query builder's table chooser: the tables, views, materialized views (and, on Advanced
// Server, synonyms) of one schema, filtered by kind and by a piece of the name; the names the user
// picks go back to the builder.
//
// A chosen name comes back as its schema and its name, each as the catalogue holds it, never as
// one joined text: a name that itself holds "." or a double quote stays one name. QuotedName()
// gives the text that names the object in SQL (each part quoted as it needs).
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QEvent;
class QIcon;
class QLabel;
class QListWidget;
class QToolBar;
class TfrmObject;
class TkvComboBox;
class TkvQuery;
class TkvStrEdit;

// One chosen object of the table chooser.
struct TkvChosenTable {
    QString Schema;      // as the catalogue holds it; empty when the schema box was empty
    QString Name;        // as the catalogue holds it
    int ObjectType = 0;  // otTable, otView, otMView or otSynonym
    // "schema"."name" with each part quoted as it needs (only the name without a schema).
    QString QuotedName() const;
    bool operator==(const TkvChosenTable &Other) const = default;
};

// One name part (schema, table, column, alias) as it goes into the SQL the builder and the palette
// write: quoted as the options ask, and always where it would not read as that one name (a dot,
// a quote, capitals, a reserved word such as "select" or "user").
QString KvQuoteNamePart(const QString &Name);

// --- Pieces the table chooser and the column palette share ---------------------------------
// An image of the main window's list (object type codes are image indexes).
QIcon KvListImage(int Index);
// A check button of a kind-toggle bar, pressed.
QAction *KvAddKindToggle(QToolBar *Bar, const QString &Name, const QString &Text, int Image);
// Adds the rows of Query (name, kind name) to List, keeping the names that hold Find (ignoring
// case; a Find of blanks keeps all). Each item carries its object type code (Qt::UserRole) and
// the kind's image.
void KvAddObjectRows(QListWidget *List, TkvQuery *Query, const QString &Find);
// Whether Event is a press of Enter or Return.
bool KvIsEnterPress(const QEvent *Event);
// The window's state and bounds in the open settings key: "WindowState" (2 maximized, anything
// else normal); the window's normal place is at the mouse cursor, less the height of a caption
// bar, sized by "Width" and "Height" and kept on a screen (where a maximized one is restored to).
void KvLoadCursorBounds(QWidget *Window);
// Writes "WindowState" and, in the normal state, "Left", "Top", "Width" and "Height" into the
// open key; returns whether the window is in the normal state.
bool KvSaveCursorBounds(const QWidget *Window);

class TfrmTableList : public QDialog {
    Q_OBJECT
public:
    // Shows the chooser for AOwner's connection; after "選択(&O)" (or a double click) appends the
    // selected objects, in list order, to TableList and returns true. After "終了(&X)" or closing,
    // TableList stays as it was and the result is false.
    static bool ShowWindow(TfrmObject *AOwner, QList<TkvChosenTable> &TableList);
    // Tests reach the shown chooser here; null while none is open.
    static TfrmTableList *Current();

    // Builds the chooser for AOwner (lists loaded, settings read) without showing it.
    explicit TfrmTableList(TfrmObject *AOwner);
    ~TfrmTableList() override;

    QListWidget *lstTable = nullptr;
    QWidget *pnlTop = nullptr;
    QLabel *lblOwner = nullptr, *lblFind = nullptr;
    QToolBar *tolCmd = nullptr, *tolOption = nullptr;
    QAction *btnOk = nullptr, *btnExit = nullptr;
    QAction *btnTable = nullptr, *btnView = nullptr, *btnMView = nullptr, *btnSynonym = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtFindTable = nullptr;

    // Reads the objects of the chosen schema and kinds into the list, keeping those whose name
    // holds the find text (ignoring case). A failing query raises after the list is emptied.
    void LoadTableList();
    // The catalogue query for the pressed toggles (":OWNER" the schema).
    QString TableListSQL() const;
    // The selected objects in list order.
    QList<TkvChosenTable> SelectedTables() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void toggleClicked(QAction *Toggle);
    void LoadWindowSettings();
    void SaveWindowSettings();

    TfrmObject *FOwner = nullptr;
};
