#pragma once
// The programmable and structural objects a database holds beyond its
// tables: schemas, functions and procedures, views, triggers, rules and
// extensions, each named as "kind name" (e.g. "view public.v_a01",
// "function public.f(integer)", "trigger t_log on public.a01"). Two
// databases made by the same schema files name the same set, so a
// database's set less that of a fresh database made from the shipped files
// is what someone else put there.

#include <QStringList>

class TPgConnection;

// The sorted names of the objects of the database conn is connected to.
// Reads only the system catalogs, with every name qualified, so it runs
// nothing that the database's users could have written.
QStringList SchemaObjects(TPgConnection& conn);

// What `found` holds that `shipped` does not, sorted.
QStringList ForeignSchemaObjects(const QStringList& found, const QStringList& shipped);
