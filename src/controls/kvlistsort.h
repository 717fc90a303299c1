// The order of the lists' texts: the collation of the program's locale, case sensitive (what
// QCollator gives), with a short road for the texts most object names are.
#pragma once

#include <QCollator>
#include <QStringView>

class TkvListCollator {
public:
    // The collator of the default locale, case sensitive.
    TkvListCollator();

    // Whether Text is made of lower-case ASCII letters, digits and underscores only.
    static bool Plain(QStringView Text);

    // Negative, 0 or positive as A sorts before, with or after B. APlain and BPlain are what
    // Plain gives for A and B (worked out once per text by the caller).
    int Compare(QStringView A, bool APlain, QStringView B, bool BPlain) const
    {
        if (APlain && BPlain && FPlainOrder)
            return comparePlain(A, B);
        return FCollator.compare(A, B);
    }
    int Compare(QStringView A, QStringView B) const { return Compare(A, Plain(A), B, Plain(B)); }

    // Whether this locale's collation puts plain texts in the order of the short road (checked
    // against the collator itself when it is made).
    bool PlainOrder() const { return FPlainOrder; }

private:
    static int comparePlain(QStringView A, QStringView B);
    QCollator FCollator;
    bool FPlainOrder = false;
};
