// The dependency matrix ("マトリックス表 - " + connection key): for the objects selected in a
// connection window's list, a cross table of the objects depending on each ("OBJECT＼被参照"), the
// objects each depends on ("OBJECT＼参照"), both from pg_depend, or of the columns of tables,
// views and indexes ("項目＼表", "◎" for primary-key columns). The related objects head the
// columns with their kind's icon and their names turned upright; the table goes to a spreadsheet
// laid out from a template page or to the clipboard.
#pragma once

#include "fmatrix_data.h"
#include "kvforms.h"

#include <QHeaderView>

class QAction;
class QMenu;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TfrmObject;
class TkvMatrixModel;
class TkvXlsxBook;

// The page captions, in tab order.
enum TkvMatrixPage { mpReferenced = 0, mpReference = 1, mpField = 2 };

class TfrmMatrix : public TkvForm {
    Q_OBJECT
public:
    explicit TfrmMatrix(TfrmObject *AOwner);
    ~TfrmMatrix() override;

    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuObject = nullptr;
    QTabWidget *pagMatrix = nullptr;
    QTableView *grdMatrix = nullptr;

    // The table of the page shown, as built by the last Reload.
    const TkvMatrixTable &Table() const { return FTable; }
    TkvMatrixPage Page() const;
    QString PageCaption() const;
    // Statements the last Reload sent.
    int Statements() const { return FStatements; }

    // Rebuilds the page shown from the objects selected in the owner connection window now.
    void Reload(QObject *Sender) override;
    void actExcelExecute();
    void actCopyExecute();
    // Writes the table into Book (from its template page, repeated as the table needs) on its
    // active sheet.
    void WriteWorkbook(TkvXlsxBook &Book, bool FromTemplate) const;
    // The template for an output file: the template setting (or the output file itself when
    // unset) with the output file's extension when such a file exists, else the setting as
    // written; when neither exists, the default template beside the program. Empty for none.
    static QString TemplateFile(const QString &OutputFile);

protected:
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;

private:
    void pagMatrixChange();
    void addObjectRow(TkvMatrixReader &Reader, const TkvMatrixItem &Item, bool Referenced);
    void addFieldColumn(TkvMatrixReader &Reader, const TkvMatrixItem &Item);
    void finishGrid();

    TfrmObject *FOwner;
    TkvMatrixTable FTable;
    TkvMatrixModel *FModel = nullptr;
    int FStatements = 0;
    bool FShownOnce = false;
};

// Headers of the matrix view: the related objects (schema and name turned upright, the kind's
// icon under them) and the selected objects (icon and name, schema).
class TkvMatrixHeader : public QHeaderView {
    Q_OBJECT
public:
    TkvMatrixHeader(Qt::Orientation Orientation, const TkvMatrixTable &Table, QWidget *Parent);
    // Sizes of the two header bands (rows 0 and 1, or columns 0 and 1) from the texts.
    void Measure();
    int Band(int Index) const { return FBand[Index]; }

protected:
    void paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const override;

private:
    const TkvMatrixTable &FTable;
    int FBand[2] = {0, 0};
};

// Registers the connection window's command "actMatrix".
void KvRegisterMatrixWindow();
