// Tablespace DDL over plain values: CREATE, ALTER, DROP, the move to another folder and the
// reading of the access list and the options.
#include "ftbs_ddl.h"

#include "kvsub_quote.h"
#include "kvsub_text.h"

namespace {

// Every identifier in the scripts below goes through here, so the quoting rule for names has one
// place.
QString Q(const QString &Name)
{
    return KvQuoteName(Name);
}

QString grantee(const QString &Role)
{
    // PUBLIC is a keyword and must stay unquoted; in quotes it would name a role.
    return Role.isEmpty() ? QStringLiteral("PUBLIC") : Q(Role);
}

// The line carries no terminator: the callers add the ";" line that ends each statement.
QString grantLine(const QString &Name, const TkvTbsGrant &G)
{
    return QStringLiteral("GRANT CREATE ON TABLESPACE ") + Q(Name) + QStringLiteral(" TO ") + grantee(G.Role)
           + (G.GrantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
}

QString revokeLine(const QString &Name, const QString &Role)
{
    return QStringLiteral("REVOKE CREATE ON TABLESPACE ") + Q(Name) + QStringLiteral(" FROM ") + grantee(Role);
}

} // namespace

// The pointer leads into Grants and is valid only until the list is changed; nullptr means the
// role has no entry. An empty Role finds the entry of PUBLIC.
const TkvTbsGrant *TkvTbsDef::FindGrant(const QString &Role) const
{
    for (const TkvTbsGrant &g : Grants)
        if (g.Role == Role)
            return &g;
    return nullptr;
}

TkvTbsGrant *TkvTbsDef::FindGrant(const QString &Role)
{
    for (TkvTbsGrant &g : Grants)
        if (g.Role == Role)
            return &g;
    return nullptr;
}

QString TkvTbsDef::OptionValue(const QString &Name) const
{
    for (const TkvTbsOption &o : Options)
        if (o.Name == Name)
            return o.Value;
    // A missing option and one with an empty value both read as empty, so TbsAlterScript sees no
    // difference between them.
    return QString();
}

void TkvTbsDef::SetOption(const QString &Name, const QString &Value)
{
    for (TkvTbsOption &o : Options)
        if (o.Name == Name) {
            o.Value = Value;
            return;
        }
    // A new name goes to the end, which keeps the grid's options in front in their fixed order.
    Options << TkvTbsOption{Name, Value};
}

QStringList TbsGridOptions()
{
    return {QStringLiteral("random_page_cost"), QStringLiteral("seq_page_cost")};
}

TkvTbsDef TbsNewDef(const QString &Name, const QString &Owner, const QString &Location, const QStringList &Roles)
{
    TkvTbsDef def;
    def.Name = Name;
    def.Owner = Owner;
    def.Location = Location;
    // The grid's options are entered even without a value, so that values set later through
    // SetOption land in these places.
    for (const QString &o : TbsGridOptions())
        def.Options << TkvTbsOption{o, QString()};
    for (const QString &r : Roles)
        def.Grants << TkvTbsGrant{r, false, false};
    return def;
}

void ApplyTbsAcl(TkvTbsDef &Def, const QStringList &AclItems, bool AclIsNull)
{
    Def.ExplicitAcl = !AclIsNull;
    for (const QString &item : AclItems) {
        if (item.trimmed().isEmpty())
            continue;
        QString who, letters;
        SplitAclItem(item, Def.Owner, who, letters);
        // An empty grantee is PUBLIC (SplitAclItem names it "public"); a role cannot be called so.
        if (item.startsWith(QLatin1Char('=')))
            who.clear();
        // Other letters are passed over before the lookup, so a grantee without CREATE is not
        // added to the list.
        if (!letters.contains(QLatin1Char('C')))
            continue;
        TkvTbsGrant *g = Def.FindGrant(who);
        if (!g) {
            Def.Grants << TkvTbsGrant{who, false, false};
            // Taken after the append, because growing the list may move its elements.
            g = &Def.Grants.last();
        }
        g->Granted = true;
        // One grantee can appear in several items, one for each grantor; a grant option found in
        // one of them must survive a later item without it.
        g->GrantOption = g->GrantOption || letters.contains(QStringLiteral("C*"));
    }
}

void ApplyTbsOptions(TkvTbsDef &Def, const QStringList &OptionItems)
{
    for (const QString &item : OptionItems) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Skips both an item without "=" (-1) and one with nothing in front of it (0). In
        // random_page_cost=1.1 the sign is at 16, which gives the name and the value 1.1; a
        // further "=" would stay in the value.
        if (eq <= 0)
            continue;
        Def.SetOption(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
}

// SET and RESET are separate statements, each written only when it has an option to name, since
// empty parentheses are a syntax error. Without WithReset the options lacking a value are passed
// over, as fits a tablespace just created.
QStringList TbsOptionScript(const QString &Name, const QList<TkvTbsOption> &Options, bool WithReset)
{
    QStringList set, reset;
    for (const TkvTbsOption &o : Options) {
        if (!o.Value.trimmed().isEmpty())
            set << o.Name + QStringLiteral(" = ") + o.Value.trimmed();
        else if (WithReset)
            reset << o.Name;
    }
    QStringList lines;
    if (!set.isEmpty())
        lines << QStringLiteral("ALTER TABLESPACE ") + Q(Name) << QStringLiteral(" SET (") + set.join(QStringLiteral(" , ")) + QLatin1Char(')')
              << QStringLiteral(";");
    if (!reset.isEmpty())
        lines << QStringLiteral("ALTER TABLESPACE ") + Q(Name)
              << QStringLiteral(" RESET (") + reset.join(QStringLiteral(" , ")) + QLatin1Char(')') << QStringLiteral(";");
    return lines;
}

// The options, grants and comment are statements of their own after the CREATE and need the
// tablespace to exist, so the CREATE comes first.
QStringList TbsCreateScript(const TkvTbsDef &Def)
{
    QStringList lines;
    lines << QStringLiteral("CREATE TABLESPACE ") + Q(Def.Name);
    if (!Def.Owner.isEmpty())
        lines << QStringLiteral("  OWNER ") + Q(Def.Owner);
    lines << QStringLiteral("  LOCATION ") + QuoteLiteral(Def.Location) << QStringLiteral(";");
    lines << TbsOptionScript(Def.Name, Def.Options, false);
    const TkvTbsGrant *own = Def.Owner.isEmpty() ? nullptr : Def.FindGrant(Def.Owner);
    // A new tablespace gives its owner CREATE by default, so an explicit list lacking it has to be
    // reproduced by a REVOKE. Without a named owner there is no role to revoke from.
    if (Def.ExplicitAcl && !Def.Owner.isEmpty() && !(own && own->Held()))
        lines << revokeLine(Def.Name, Def.Owner) << QStringLiteral(";");
    for (const TkvTbsGrant &g : Def.Grants)
        if (g.Held() && !(g.Role == Def.Owner && !Def.Owner.isEmpty()))
            lines << grantLine(Def.Name, g) << QStringLiteral(";");
    if (Def.HasComment)
        lines << TbsCommentScript(Def.Name, Def.Comment);
    return lines;
}

// Compares owner, options and grants only; the comment, the name and the folder have scripts of
// their own. It walks the lists of Now, so an option is cleared by an empty value and a privilege
// by switched-off flags, not by removing the entry.
QStringList TbsAlterScript(const TkvTbsDef &Saved, const TkvTbsDef &Now)
{
    QStringList lines;
    if (!Now.Owner.isEmpty() && Now.Owner != Saved.Owner)
        lines << QStringLiteral("ALTER TABLESPACE ") + Q(Now.Name) << QStringLiteral(" OWNER TO ") + Q(Now.Owner)
              << QStringLiteral(";");
    bool optionsChanged = false;
    // Values are compared trimmed, as TbsOptionScript writes them, so added blanks alone give no
    // statement.
    for (const TkvTbsOption &o : Now.Options)
        optionsChanged = optionsChanged || Saved.OptionValue(o.Name).trimmed() != o.Value.trimmed();
    if (optionsChanged) {
        // Only what changed: an option nobody touched keeps its value.
        QList<TkvTbsOption> changed;
        for (const TkvTbsOption &o : Now.Options)
            if (Saved.OptionValue(o.Name).trimmed() != o.Value.trimmed())
                changed << o;
        lines << TbsOptionScript(Now.Name, changed, true);
    }
    for (const TkvTbsGrant &g : Now.Grants) {
        const TkvTbsGrant *was = Saved.FindGrant(g.Role);
        // A role Saved does not know counts as holding nothing, so a new entry that is switched
        // off gives no statement.
        const TkvTbsGrant before = was ? *was : TkvTbsGrant{g.Role, false, false};
        // Held is compared instead of Granted because a grant option alone already means the
        // privilege: the two ways to record it must not look like a change.
        if (before.Held() == g.Held() && before.GrantOption == g.GrantOption)
            continue;
        if (!g.Held()) {
            lines << revokeLine(Now.Name, g.Role) << QStringLiteral(";");
            continue;
        }
        // A grant option is only taken away with the privilege.
        if (before.GrantOption && !g.GrantOption)
            lines << revokeLine(Now.Name, g.Role) << QStringLiteral(";");
        // From held with grant option to held without it the lines are REVOKE, then this plain
        // GRANT; the other order would end with the privilege gone.
        lines << grantLine(Now.Name, g) << QStringLiteral(";");
    }
    return lines;
}

QStringList TbsDropScript(const QString &Name)
{
    return {QStringLiteral("DROP TABLESPACE ") + Q(Name), QStringLiteral(";")};
}

QStringList TbsRenameScript(const QString &Name, const QString &NewName)
{
    return {QStringLiteral("ALTER TABLESPACE ") + Q(Name) + QStringLiteral(" RENAME TO ") + Q(NewName), QStringLiteral(";")};
}

QStringList TbsCommentScript(const QString &Name, const QString &Comment)
{
    return {QStringLiteral("COMMENT ON TABLESPACE ") + Q(Name) + QStringLiteral(" IS ") + QuoteLiteral(Comment), QStringLiteral(";")};
}

// With DropAt 2, Ran 1 or 2 gives the drop of the temporary tablespace, since the old one still
// stands. Ran 3 means the drop went through and only the rename failed, so nothing is taken back.
QStringList TkvTbsRelocation::Undo(int Ran) const
{
    // The new one is there from the first statement on; once the old one is gone, the new one
    // (under its temporary name) is all there is and stays.
    if (Ran <= 0 || Ran > DropAt)
        return {};
    return TbsDropScript(TempName);
}

TkvTbsRelocation TbsRelocation(const TkvTbsDef &Now, const QString &TempName)
{
    TkvTbsRelocation r;
    r.TempName = TempName;
    TkvTbsDef temp = Now;
    temp.Name = TempName;
    r.Script = TbsCreateScript(temp);
    // Counted before the drop is appended: the number of ";" lines is the number of statements so
    // far and thus the 0-based index of the next one. A CREATE and one GRANT give 2. Only lines
    // that are exactly ";" count, so a semicolon inside a comment's text does no harm.
    r.DropAt = int(r.Script.count(QStringLiteral(";")));
    // The rename has to follow the drop because the old tablespace holds the name until then.
    r.Script << TbsDropScript(Now.Name) << TbsRenameScript(TempName, Now.Name);
    return r;
}

QString TbsQuerySQL(int ServerVersion)
{
    const QString location = ServerVersion >= 90200 ? QStringLiteral("pg_tablespace_location(t.oid)")
                                                    : QStringLiteral("t.spclocation");
    // The doubled backslashes leave \r\n in the statement for the server's E'' string to turn into
    // CR LF. acl_null is read separately so that the defaults can be told from a list that is
    // present but empty, the distinction ApplyTbsAcl takes as AclIsNull.
    return QStringLiteral("SELECT a.rolname, ") + location
           + QStringLiteral(" AS spclocation, array_to_string(t.spcacl, E'\\r\\n') AS role_grant,"
                            " array_to_string(t.spcoptions, E'\\r\\n') AS tbs_option, t.spcacl IS NULL AS acl_null,"
                            " shobj_description(t.oid, 'pg_tablespace') AS tbs_comment"
                            " FROM pg_tablespace t LEFT OUTER JOIN pg_roles a ON a.oid = t.spcowner"
                            " WHERE t.spcname = :spcname");
}

QString TbsRoleListSQL()
{
    return QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1");
}

QString TbsUserListSQL()
{
    return QStringLiteral("SELECT usename FROM pg_user ORDER BY 1");
}
