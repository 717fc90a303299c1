// Checks of the schema and name bar of a definition window, shared by the table and object
// window tests.
#pragma once

#include "fdefine.h"
#include "kvstdctl.h"

#include <QLineEdit>
#include <QTest>
#include <QToolBar>

// The bar of window w as it opened for the object Schema.Name (a new object when Name is empty):
// on the command bar, open for a new object only, showing the names, the schema box at least
// SchemaWidth wide. Listed: schemas the box must list (Listing) or must not.
inline void KvCheckNameBar(TkvDefineForm *w, const QString &Schema, const QString &Name, int SchemaWidth,
                           const QStringList &Listed, bool Listing)
{
    const bool isNew = Name.isEmpty();
    QCOMPARE(w->IsNew(), isNew);
    QVERIFY(w->pnlName && w->cmbSchema && w->txtName);
    QCOMPARE(w->pnlName->parentWidget(), w->tolCmd);
    QCOMPARE(w->pnlName->isEnabled(), isNew);
    QCOMPARE(w->cmbSchema->currentText(), Schema);
    QCOMPARE(w->txtName->text(), Name);
    QCOMPARE(w->cmbSchema->minimumWidth(), SchemaWidth);
    QStringList items;
    for (int i = 0; i < w->cmbSchema->count(); ++i)
        items << w->cmbSchema->itemText(i);
    for (const QString &s : Listed)
        QVERIFY2(items.contains(s) == Listing, qPrintable(s + QStringLiteral(": ") + items.join(QLatin1Char(','))));
}

// A new object's bar: the focus in Focus (or inside it), and what is typed into the name and
// schema boxes goes to lower case. TypedSchema is typed in mixed case.
inline void KvCheckNewNameBar(TkvDefineForm *w, QWidget *Focus, const QString &TypedSchema)
{
    QVERIFY(Focus);
    QWidget *f = w->focusWidget();
    QVERIFY2(f == Focus || Focus->isAncestorOf(f), qPrintable(f ? f->objectName() : QStringLiteral("none")));
    QTest::keyClicks(w->txtName, QStringLiteral("New_Name"));
    QCOMPARE(w->txtName->text(), QStringLiteral("new_name"));
    w->cmbSchema->lineEdit()->clear();
    QTest::keyClicks(w->cmbSchema->lineEdit(), TypedSchema);
    QCOMPARE(w->cmbSchema->currentText(), TypedSchema.toLower());
}
