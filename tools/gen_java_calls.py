#!/usr/bin/env python3
"""Generates JavaCalls.h from java-calls.tsv: the Java methods and fields that the native side uses.

  gen_java_calls.py --table java-calls.tsv --out DIR/JavaCalls.h

Each group of rows becomes a struct in namespace JavaCalls holding one jmethodID or jfieldID per
row, the group's class name (null when the class is given at run time) and a constexpr list of
its rows, which JavaCallIds::lookUp walks.
"""

import argparse
import os
import re
import sys

KINDS = {
    "method": ("jmethodID", "method"),
    "static-method": ("jmethodID", "staticMethod"),
    "field": ("jfieldID", "field"),
    "static-field": ("jfieldID", "staticField"),
}
NEEDS = {"required": "true", "optional": "false"}
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
MEMBER = re.compile(r"^(<init>|[A-Za-z_$][A-Za-z0-9_$]*)$")
CLASS = re.compile(r"^([A-Za-z_$][A-Za-z0-9_$]*/)*[A-Za-z_$][A-Za-z0-9_$]*$")
FIELD_TYPE = r"(\[*([ZBCSIJFD]|L[^;()]+;))"
FIELD_SIGNATURE = re.compile("^" + FIELD_TYPE + "$")
METHOD_SIGNATURE = re.compile(r"^\(" + FIELD_TYPE + r"*\)(V|" + FIELD_TYPE + ")$")


class TableError (Exception):
    pass


class Row:
    def __init__ (self, lineNumber, cells):
        if len (cells) != 7:
            raise TableError ("line %d: 7 columns expected, found %d" % (lineNumber, len (cells)))

        self.group, self.className, self.member, self.signature, self.kind, self.need, self.cppName = cells

        if not IDENTIFIER.match (self.group):
            raise TableError ("line %d: group %r is no C++ name" % (lineNumber, self.group))
        if self.className and not CLASS.match (self.className):
            raise TableError ("line %d: class %r is not slash-separated" % (lineNumber, self.className))
        if not MEMBER.match (self.member):
            raise TableError ("line %d: member %r is no Java name" % (lineNumber, self.member))
        if self.kind not in KINDS:
            raise TableError ("line %d: kind %r is none of %s" % (lineNumber, self.kind, ", ".join (KINDS)))
        if self.need not in NEEDS:
            raise TableError ("line %d: %r is neither required nor optional" % (lineNumber, self.need))
        if not IDENTIFIER.match (self.cppName):
            raise TableError ("line %d: %r is no C++ name" % (lineNumber, self.cppName))

        isMethod = self.kind.endswith ("method")
        pattern = METHOD_SIGNATURE if isMethod else FIELD_SIGNATURE

        if not pattern.match (self.signature):
            raise TableError ("line %d: %r is no %s signature" % (lineNumber, self.signature, "method" if isMethod else "field"))
        if self.member == "<init>" and (self.kind != "method" or not self.signature.endswith (")V")):
            raise TableError ("line %d: a constructor is a method returning V" % lineNumber)


def readTable (path):
    groups = {}

    with open (path, encoding="utf-8") as table:
        for lineNumber, line in enumerate (table, 1):
            line = line.rstrip ("\n")

            if not line.strip() or line.startswith ("#"):
                continue

            row = Row (lineNumber, line.split ("\t"))
            rows = groups.setdefault (row.group, [])

            if rows and rows[0].className != row.className:
                raise TableError ("line %d: group %s already names class %r" % (lineNumber, row.group, rows[0].className))
            if any (r.cppName == row.cppName for r in rows):
                raise TableError ("line %d: group %s already has a member %s" % (lineNumber, row.group, row.cppName))
            if any (r.member == row.member and r.signature == row.signature for r in rows):
                raise TableError ("line %d: group %s lists %s%s twice" % (lineNumber, row.group, row.member, row.signature))

            rows.append (row)

    if not groups:
        raise TableError ("the table has no rows")

    return groups


def quoted (text):
    return '"' + text.replace ("\\", "\\\\").replace ('"', '\\"') + '"'


def groupText (name, rows):
    width = max (len (KINDS[r.kind][0]) for r in rows)
    declarationWidth = max (width + len (r.cppName) for r in rows) + len (" = nullptr;")
    lines = ["struct " + name, "{"]
    lines.append ("    static constexpr const char* className = %s;"
                  % (quoted (rows[0].className) if rows[0].className else "nullptr"))
    lines.append ("")

    for r in rows:
        declaration = "%s %s = nullptr;" % (KINDS[r.kind][0].ljust (width), r.cppName)
        lines.append ("    %s  // %s %s" % (declaration.ljust (declarationWidth + 1), r.member, r.signature))

    lines.append ("")
    lines.append ("    static constexpr JavaCallIds::Row<%s> rows[] = {" % name)

    for r in rows:
        isMethod = KINDS[r.kind][0] == "jmethodID"
        methodMember = "&%s::%s" % (name, r.cppName) if isMethod else "nullptr"
        fieldMember = "nullptr" if isMethod else "&%s::%s" % (name, r.cppName)
        lines.append ("        { %s, %s, JavaCallIds::Kind::%s, %s, %s, %s },"
                      % (quoted (r.member), quoted (r.signature), KINDS[r.kind][1], NEEDS[r.need], methodMember, fieldMember))

    lines.append ("    };")
    lines.append ("};")
    return "\n".join (lines)


def headerText (groups):
    parts = [
        "// Generated by tools/gen_java_calls.py from java-calls.tsv. Do not edit.",
        "#pragma once",
        "",
        '#include "core/JavaCallIds.h"',
        "",
        "namespace JavaCalls",
        "{",
    ]
    parts.append ("\n\n".join (groupText (name, rows) for name, rows in groups.items()))
    parts.append ("} // namespace JavaCalls")
    return "\n".join (parts) + "\n"


def write (path, text):
    os.makedirs (os.path.dirname (os.path.abspath (path)), exist_ok=True)

    with open (path, "w", encoding="utf-8") as out:
        out.write (text)


def main():
    parser = argparse.ArgumentParser (description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument ("--table", required=True)
    parser.add_argument ("--out", required=True)
    arguments = parser.parse_args()

    try:
        write (arguments.out, headerText (readTable (arguments.table)))
    except TableError as error:
        print ("%s: %s" % (arguments.table, error), file=sys.stderr)
        return 1

    return 0


if __name__ == "__main__":
    sys.exit (main())
