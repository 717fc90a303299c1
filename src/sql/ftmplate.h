// The SQL reference window: syntax descriptions read from reference files, one per server
// version ("<version>.tpl" beside the program), listed by category and entry, each entry shown
// with the entries it refers to, and filtered by a search text.
//
// A reference file is UTF-8 text (a UTF-8 or UTF-16 byte-order mark is honoured) made of lines:
//   "%%%" and a category title                 starts a category;
//   "【 " an entry title " 】" (rest ignored)   starts an entry of the current category;
//   any other line                             a body line of the current entry.
// In body lines a name between "<" and ">" refers to the entry of that title.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TkvMemo;

class TfrmTemplate : public QWidget {
    Q_OBJECT
public:
    // Opens a new reference window looking for SelectWord, on the file of the server version
    // ServerVersion (major * 10000 + minor * 100 + patch; 0: the newest file).
    static TfrmTemplate *ShowWindow(const QString &SelectWord, int ServerVersion = 0);
    ~TfrmTemplate() override;

    // The reference files' folder: the program folder.
    static QString TemplateDir();
    // The file name (without ".tpl") that suits a server version among the names given (oldest
    // first): the server's major version, else the newest one below it, else the oldest; the
    // newest for version 0.
    static QString VersionFileFor(const QStringList &Names, int ServerVersion);

    QWidget *pnlLeft = nullptr, *pnlTop = nullptr;
    QLineEdit *txtFind = nullptr;
    QComboBox *cmbVersion = nullptr;
    QTreeWidget *lstTemplate = nullptr;
    QSplitter *spl1 = nullptr;
    TkvMemo *txtSQL = nullptr;

    // Reads the file chosen in cmbVersion; a missing or unreadable file empties the window and
    // says so in the editor.
    void LoadTemplate();
    // Fills the tree and keeps the entries whose text holds the search text.
    void BuildTemplateTree();
    // The text of a node: its entry's lines and those of every entry it refers to (each once).
    // Empty for a category node.
    void GetEntryText(QTreeWidgetItem *Node, QStringList &Lines) const;
    // The entries (FIndex positions) gathered from Index: itself, then what it refers to,
    // depth first, each once.
    QList<int> CollectEntries(int Index) const;
    // Shows the selected node's text.
    void ShowNode();

    // The loaded file's lines and the entries' titles with their line numbers.
    QStringList FTplData;
    struct TIndexItem {
        QString Title;
        int Line = 0;
    };
    QList<TIndexItem> FIndex;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    explicit TfrmTemplate(QWidget *Parent);
    void loadLayout();
    void saveLayout();
    int indexOfTitle(const QString &Title) const;
    QString FFoundText; // the search text the tree was last built for
};

// Registers the main window's SQL reference command.
void KvRegisterTemplateWindow();
