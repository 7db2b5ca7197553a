#!/usr/bin/env python3
"""Generates the code of the Java native methods from natives.tsv.

  gen_natives.py native --table natives.tsv --exports library-exports.txt --src SRC --out DIR
      DIR/include/ZephrinCommon.h             the interface class, methods in slot order
      DIR/include/ZephrinNativeTable.h        the rows, for registration and tests
      DIR/include/ZephrinCommonRecorder.h     a test double that overrides every method
      DIR/include/ZephrinCommonForwarders.h   the instance's overrides, for the body of its class
      DIR/ZephrinCommonForwarders.cpp         their bodies: each calls the row's target function
      DIR/ZephrinCommonTrampolines.cpp        one exported trampoline per interface method
      DIR/ZephrinCommon.map                   the linker version script: exports and nothing else
      A target Class::Function is declared in the one file Class.h under SRC.

  gen_natives.py java --table natives.tsv --src SRC --out OUT
      copies every .java file of SRC to OUT; a class named in the table gets its native
      declarations inserted before the closing brace of the file.

Every output is derived from the table (the forwarders also from their targets' headers), so the
Java side, the library and the bundles cannot disagree on a name, a signature or an interface slot.
"""

import argparse
import os
import re
import sys

PRIMITIVES = {
    "V": ("void", "void"),
    "Z": ("boolean", "jboolean"),
    "B": ("byte", "jbyte"),
    "C": ("char", "jchar"),
    "S": ("short", "jshort"),
    "I": ("int", "jint"),
    "J": ("long", "jlong"),
    "F": ("float", "jfloat"),
    "D": ("double", "jdouble"),
}

PRIMITIVE_ARRAYS = {"Z": "jbooleanArray", "B": "jbyteArray", "C": "jcharArray", "S": "jshortArray",
                    "I": "jintArray", "J": "jlongArray", "F": "jfloatArray", "D": "jdoubleArray"}

KNOWN_FLAGS = {"static", "native-bool", "no-args"}
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
TARGET = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)::([A-Za-z_][A-Za-z0-9_]*)$")
COLUMNS = 8

# The class whose generated overrides forward to the targets, and the names its bodies give the
# two JNI arguments that precede the Java ones.
IMPL_CLASS = "ZephrinCommonImpl"
LEADING_NAMES = ("env", "self")


class TableError (Exception):
    pass


class JavaType:
    def __init__ (self, descriptor):
        self.descriptor = descriptor

    @property
    def isReference (self):
        return self.descriptor[0] in "L["

    def javaName (self):
        d = self.descriptor
        if d[0] == "[":
            return JavaType (d[1:]).javaName() + "[]"
        if d[0] == "L":
            return d[1:-1].replace ("/", ".").replace ("$", ".")
        return PRIMITIVES[d][0]

    def jniName (self):
        d = self.descriptor
        if d[0] == "[":
            return PRIMITIVE_ARRAYS.get (d[1:], "jobjectArray")
        if d == "Ljava/lang/String;":
            return "jstring"
        if d == "Ljava/lang/Class;":
            return "jclass"
        if d[0] == "L":
            return "jobject"
        return PRIMITIVES[d][1]


def parseSignature (signature):
    """Splits a JNI method descriptor into its argument types and its result type."""
    if not signature.startswith ("("):
        raise TableError ("signature does not start with '(': " + signature)

    def readType (text, pos, allowVoid):
        start = pos
        while pos < len (text) and text[pos] == "[":
            pos += 1
        if pos >= len (text):
            raise TableError ("truncated signature: " + text)
        c = text[pos]
        if c == "L":
            end = text.find (";", pos)
            if end < 0 or end == pos + 1:
                raise TableError ("bad class name in signature: " + text)
            pos = end + 1
        elif c in PRIMITIVES and (c != "V" or (allowVoid and pos == start)):
            pos += 1
        else:
            raise TableError ("bad type in signature: " + text)
        return JavaType (text[start:pos]), pos

    pos = 1
    args = []
    while pos < len (signature) and signature[pos] != ")":
        t, pos = readType (signature, pos, False)
        args.append (t)
    if pos >= len (signature):
        raise TableError ("signature without ')': " + signature)
    result, pos = readType (signature, pos + 1, True)
    if pos != len (signature):
        raise TableError ("trailing characters in signature: " + signature)
    return args, result


class Row:
    def __init__ (self, fields, lineNumber):
        if len (fields) != COLUMNS:
            raise TableError ("line %d: expected %d columns, found %d" % (lineNumber, COLUMNS, len (fields)))
        self.line = lineNumber
        self.className, self.method, self.signature, self.export, slot, flags, params, target = fields
        if not re.match (r"^[A-Za-z_][A-Za-z0-9_]*(/[A-Za-z_][A-Za-z0-9_$]*)+$", self.className):
            raise TableError ("line %d: bad class name %r" % (lineNumber, self.className))
        for name in (self.method, self.export):
            if not IDENTIFIER.match (name):
                raise TableError ("line %d: bad name %r" % (lineNumber, name))
        self.args, self.result = parseSignature (self.signature)
        self.slot = None if slot == "-" else int (slot)
        if self.slot is not None and self.slot < 1:
            raise TableError ("line %d: slots count from 1" % lineNumber)
        self.flags = set()
        self.empty = None
        for flag in ([] if flags == "-" else flags.split (",")):
            if flag.startswith ("empty="):
                self.empty = flag[len ("empty="):]
            elif flag in KNOWN_FLAGS:
                self.flags.add (flag)
            else:
                raise TableError ("line %d: unknown flag %r" % (lineNumber, flag))
        if self.slot is None and (self.flags - {"static"} or self.empty is not None):
            raise TableError ("line %d: only instance natives take interface flags" % lineNumber)
        self.params = self.readParams (params)
        self.target = self.readTarget (target)

    def readParams (self, text):
        names = [] if text == "-" else text.split (",")
        if len (names) != len (self.args):
            raise TableError ("line %d: %d parameter names for the %d arguments of %s"
                              % (self.line, len (names), len (self.args), self.signature))
        for name in names:
            if not IDENTIFIER.match (name) or name in LEADING_NAMES:
                raise TableError ("line %d: bad parameter name %r" % (self.line, name))
        if len (set (names)) != len (names):
            raise TableError ("line %d: a parameter name repeats" % self.line)
        return names

    def readTarget (self, text):
        if text == "-":
            return None
        match = TARGET.match (text)
        if match is None:
            raise TableError ("line %d: bad target %r, expected Class::Function" % (self.line, text))
        if self.slot is None:
            raise TableError ("line %d: only instance natives take a target" % self.line)
        return match.groups()

    @property
    def isStatic (self):
        return "static" in self.flags

    @property
    def simpleClassName (self):
        return self.className.rsplit ("/", 1)[1]

    @property
    def targetName (self):
        return "%s::%s" % self.target


def readTable (path):
    rows = []
    with open (path, encoding="utf-8") as f:
        sawHeader = False
        for number, line in enumerate (f, 1):
            line = line.rstrip ("\n")
            if not line.strip() or line.startswith ("#"):
                continue
            fields = line.split ("\t")
            if not sawHeader:
                sawHeader = True
                if fields[:2] == ["class", "method"]:
                    continue
            rows.append (Row (fields, number))
    checkTable (rows)
    return rows


def checkTable (rows):
    seenClasses = []
    for row in rows:
        if not seenClasses or seenClasses[-1] != row.className:
            if row.className in seenClasses:
                raise TableError ("line %d: the rows of %s are not together" % (row.line, row.className))
            seenClasses.append (row.className)

    seenMethods = set()
    for row in rows:
        key = (row.className, row.method, row.signature)
        if key in seenMethods:
            raise TableError ("line %d: %s.%s%s listed twice" % ((row.line,) + key))
        seenMethods.add (key)

    byExport = {}
    for row in rows:
        first = byExport.setdefault (row.export, row)
        if first is not row:
            if (first.slot, first.result.descriptor, [a.descriptor for a in first.args], first.flags, first.empty) \
                    != (row.slot, row.result.descriptor, [a.descriptor for a in row.args], row.flags, row.empty):
                raise TableError ("line %d: %s serves two rows that differ" % (row.line, row.export))
            if first.target != row.target:
                raise TableError ("line %d: %s serves two rows with different targets" % (row.line, row.export))

    slots = sorted (r.slot for r in byExport.values() if r.slot is not None)
    if slots != list (range (1, len (slots) + 1)):
        raise TableError ("interface slots must run from 1 without gaps or repeats")


def interfaceMethods (rows):
    """One row per interface method, in slot order."""
    byExport = {}
    for row in rows:
        if row.slot is not None:
            byExport.setdefault (row.export, row)
    return sorted (byExport.values(), key=lambda r: r.slot)


def namedInterfaceParameters (row):
    """The interface method's parameters as (type, name) pairs, named after the table's params."""
    if "no-args" in row.flags:
        return []
    params = [("JNIEnv*", LEADING_NAMES[0]), ("jobject", LEADING_NAMES[1])]
    for a, name in zip (row.args, row.params):
        params.append (("bool" if a.descriptor == "Z" and "native-bool" in row.flags else a.jniName(), name))
    return params


def interfaceParameters (row):
    return [t for t, _ in namedInterfaceParameters (row)]


def declaredParameters (row):
    return ["%s %s" % p for p in namedInterfaceParameters (row)]


def parameterList (params):
    return " (%s)" % ", ".join (params) if params else "()"


def emptyResult (row):
    r = row.result.descriptor
    if r == "V":
        return None
    if row.empty is not None:
        value = row.empty
        if r == "F":
            return value + ("f" if "." in value else ".0f")
        if r == "D":
            return value if "." in value else value + ".0"
        return value
    if r == "Z":
        return "JNI_FALSE"
    if row.result.isReference:
        return "nullptr"
    if r == "F":
        return "0.0f"
    if r == "D":
        return "0.0"
    return "0"


def recorderResult (row):
    """A result that no empty result equals, so a test sees it crossed the boundary."""
    r = row.result.descriptor
    if r == "V":
        return None
    if r == "Z":
        return "JNI_TRUE"
    if row.result.isReference:
        return "nullptr"
    if r == "F":
        return "7.5f"
    if r == "D":
        return "7.5"
    return "7"


GENERATED_NOTE = "// Generated from natives.tsv by tools/gen_natives.py at build time; do not edit.\n"


def writeIfChanged (path, text):
    os.makedirs (os.path.dirname (path), exist_ok=True)
    try:
        with open (path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open (path, "w", encoding="utf-8") as f:
        f.write (text)


def interfaceHeader (rows):
    out = [GENERATED_NOTE, "#pragma once\n\n#include <jni.h>\n\n"]
    out.append ("/** The native side of the Java native methods of one plug-in instance.\n\n"
                "    The entry library calls these methods through the instance's object, so their order is\n"
                "    shared with that library. Each bundle overrides the methods it serves; the others give the\n"
                "    empty result. */\n")
    out.append ("class ZephrinCommon\n{\npublic:\n    virtual ~ZephrinCommon() = default;\n")
    family = None
    for row in interfaceMethods (rows):
        f = row.export.split ("_", 1)[0]
        if f != family:
            family = f
            out.append ("\n    // %s\n" % row.className)
        empty = emptyResult (row)
        body = "{}" if empty is None else "{ return %s; }" % empty
        out.append ("    virtual %s %s%s %s\n" % (row.result.jniName(), row.export,
                                                parameterList (interfaceParameters (row)), body))
    out.append ("};\n")
    return "".join (out)


def recorderHeader (rows):
    out = [GENERATED_NOTE, "#pragma once\n\n#include \"ZephrinCommon.h\"\n\n"]
    out.append ("/** Test double: every method counts its calls, remembers its name and answers a result that\n"
                "    differs from the empty one. */\n")
    out.append ("class ZephrinCommonRecorder : public ZephrinCommon\n{\npublic:\n")
    out.append ("    const char* lastCall = nullptr;\n    int callCount = 0;\n\n")
    for row in interfaceMethods (rows):
        result = recorderResult (row)
        ret = "" if result is None else " return %s;" % result
        out.append ("    %s %s%s override { record (\"%s\");%s }\n"
                    % (row.result.jniName(), row.export, parameterList (interfaceParameters (row)), row.export, ret))
    out.append ("\nprotected:\n    void record (const char* name)\n    {\n        lastCall = name;\n        ++callCount;\n    }\n};\n")
    return "".join (out)


def tableHeader (rows, unbound):
    out = [GENERATED_NOTE, "#pragma once\n\n"]
    out.append ("/** One Java native method and the entry-library export that serves it. */\n")
    out.append ("struct NativeMethodRow\n{\n    const char* className;\n    const char* methodName;\n"
                "    const char* signature;\n    const char* exportName;\n"
                "    int slot;        // ZephrinCommon method, from 1; 0 for the engine natives\n"
                "    bool isStatic;\n};\n\n")
    out.append ("/** Every native, classes in registration order, each class's methods together. */\n")
    out.append ("inline constexpr NativeMethodRow nativeMethodTable[] =\n{\n")
    for r in rows:
        out.append ("    { \"%s\", \"%s\", \"%s\", \"%s\", %d, %s },\n"
                    % (r.className, r.method, r.signature, r.export, r.slot or 0, "true" if r.isStatic else "false"))
    out.append ("};\n\n")
    out.append ("inline constexpr int nativeMethodCount = %d;\n" % len (rows))
    out.append ("inline constexpr int interfaceMethodCount = %d;\n\n" % len (interfaceMethods (rows)))
    out.append ("/** Exports of the entry library that no row names. */\n")
    out.append ("inline constexpr const char* unboundLibraryExports[] =\n{\n")
    for name in unbound:
        out.append ("    \"%s\",\n" % name)
    out.append ("};\n")
    return "".join (out)


def trampolines (rows):
    out = [GENERATED_NOTE, "#include \"ZephrinCommonLibrary.h\"\n#include \"ZephrinCommon.h\"\n\n"]
    out.append ("extern \"C\"\n{\n")
    for row in interfaceMethods (rows):
        params = ["JNIEnv* env", "jobject self"] + ["%s a%d" % (a.jniName(), i) for i, a in enumerate (row.args)]
        if "no-args" in row.flags:
            callArgs = []
        else:
            callArgs = ["env", "self"]
            for i, a in enumerate (row.args):
                native = a.descriptor == "Z" and "native-bool" in row.flags
                callArgs.append ("a%d != JNI_FALSE" % i if native else "a%d" % i)
        call = "common->%s (%s)" % (row.export, ", ".join (callArgs))
        empty = emptyResult (row)
        out.append ("ZEPHRIN_COMMON_API %s %s (%s)\n{\n" % (row.result.jniName(), row.export, ", ".join (params)))
        out.append ("    if (auto* common = findCommonInterface (env, self))\n")
        if empty is None:
            out.append ("        %s;\n}\n\n" % call)
        else:
            out.append ("        return %s;\n\n    return %s;\n}\n\n" % (call, empty))
    out.append ("}\n")
    return "".join (out)


def stripComments (text):
    return re.sub (r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)


class HeaderIndex:
    """The headers under a source folder by class name: one class per header named as the class."""

    def __init__ (self, src):
        self.src = src
        self.byClass = {}
        for folder, _, files in os.walk (src):
            for name in files:
                if name.endswith (".h"):
                    rel = os.path.relpath (os.path.join (folder, name), src).replace (os.sep, "/")
                    self.byClass.setdefault (name[:-2], []).append (rel)

    def shown (self, rel):
        return os.path.basename (os.path.normpath (self.src)) + "/" + rel

    def find (self, className):
        """The header's path relative to the folder; a message when there is not exactly one."""
        candidates = sorted (self.byClass.get (className, []))
        if len (candidates) == 1:
            return candidates[0], None
        return None, "needs exactly one %s.h under %s, found %s" % (
            className, self.src, ", ".join (self.shown (c) for c in candidates) or "none")

    def declares (self, rel, function):
        with open (os.path.join (self.src, rel), encoding="utf-8") as f:
            return re.search (r"\b%s\s*\(" % re.escape (function), stripComments (f.read())) is not None


def findHeaders (rows, src):
    """The header of the forwarding class and of every target class, each relative to src."""
    index = HeaderIndex (src)
    implHeader, problem = index.find (IMPL_CLASS)
    if problem:
        raise TableError ("the forwarders' class " + problem)
    headers = {IMPL_CLASS: implHeader}
    for row in rows:
        if row.target is None:
            continue
        className, function = row.target
        header, problem = index.find (className)
        if problem:
            raise TableError ("line %d: target %s %s" % (row.line, row.targetName, problem))
        if not index.declares (header, function):
            raise TableError ("line %d: target %s not declared in %s" % (row.line, row.targetName, index.shown (header)))
        headers[className] = header
    return headers


def forwarderRows (rows):
    return [r for r in interfaceMethods (rows) if r.target is not None]


def forwarderDeclarations (rows):
    out = [GENERATED_NOTE]
    out.append ("// Included in the body of %s: the natives that the table binds to a class function.\n" % IMPL_CLASS)
    for row in forwarderRows (rows):
        out.append ("    %s %s%s override;\n" % (row.result.jniName(), row.export, parameterList (declaredParameters (row))))
    return "".join (out)


def forwarderBodies (rows, headers):
    out = [GENERATED_NOTE, "#include \"%s\"\n\n" % headers[IMPL_CLASS]]
    for header in sorted (set (headers[r.target[0]] for r in forwarderRows (rows))):
        out.append ("#include \"%s\"\n" % header)
    for row in forwarderRows (rows):
        call = row.targetName + parameterList ([name for _, name in namedInterfaceParameters (row)])
        if row.result.descriptor == "V":
            statement = call
        elif row.result.descriptor == "Z":
            statement = "return %s ? JNI_TRUE : JNI_FALSE" % call
        else:
            statement = "return " + call
        out.append ("\n%s %s::%s%s\n{\n    %s;\n}\n"
                    % (row.result.jniName(), IMPL_CLASS, row.export, parameterList (declaredParameters (row)), statement))
    return "".join (out)


def versionScript (rows, unbound):
    names = list (unbound)
    for r in rows:
        if r.export not in names:
            names.append (r.export)
    return "{\n  global:\n" + "".join ("    %s;\n" % n for n in names) + "  local:\n    *;\n};\n"


def readExports (path):
    names = []
    with open (path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith ("#"):
                if not IDENTIFIER.match (line):
                    raise TableError ("bad export name %r in %s" % (line, path))
                names.append (line)
    return names


def generateNative (args):
    rows = readTable (args.table)
    unbound = readExports (args.exports)
    clash = set (unbound) & {r.export for r in rows}
    if clash:
        raise TableError ("exports listed in both files: " + ", ".join (sorted (clash)))
    headers = findHeaders (rows, args.src)
    include = os.path.join (args.out, "include")
    writeIfChanged (os.path.join (include, "ZephrinCommon.h"), interfaceHeader (rows))
    writeIfChanged (os.path.join (include, "ZephrinCommonRecorder.h"), recorderHeader (rows))
    writeIfChanged (os.path.join (include, "ZephrinNativeTable.h"), tableHeader (rows, unbound))
    writeIfChanged (os.path.join (include, "ZephrinCommonForwarders.h"), forwarderDeclarations (rows))
    writeIfChanged (os.path.join (args.out, "ZephrinCommonForwarders.cpp"), forwarderBodies (rows, headers))
    writeIfChanged (os.path.join (args.out, "ZephrinCommonTrampolines.cpp"), trampolines (rows))
    writeIfChanged (os.path.join (args.out, "ZephrinCommon.map"), versionScript (rows, unbound))


def javaDeclarations (classRows, indent):
    lines = ["\n", indent + "// Bound at start-up to the entry library's exports.\n"]
    for r in classRows:
        params = ["%s %s" % (a.javaName(), name) for a, name in zip (r.args, r.params)]
        modifiers = "public static native" if r.isStatic else "public native"
        lines.append ("%s%s %s %s%s;\n" % (indent, modifiers, r.result.javaName(), r.method, parameterList (params)))
    return "".join (lines)


def generateJava (args):
    rows = readTable (args.table)
    byClass = {}
    for r in rows:
        byClass.setdefault (r.className, []).append (r)

    sources = []
    for folder, _, files in os.walk (args.src):
        for name in files:
            if name.endswith (".java"):
                sources.append (os.path.relpath (os.path.join (folder, name), args.src))

    missing = [c for c in byClass if c + ".java" not in [s.replace (os.sep, "/") for s in sources]]
    if missing:
        raise TableError ("no Java source for: " + ", ".join (missing))

    for rel in sorted (sources):
        with open (os.path.join (args.src, rel), encoding="utf-8") as f:
            text = f.read()
        className = rel.replace (os.sep, "/")[:-len (".java")]
        if className in byClass:
            end = text.rstrip().rfind ("}")
            if end < 0:
                raise TableError ("no closing brace in " + rel)
            text = text[:end].rstrip ("\n") + "\n" + javaDeclarations (byClass[className], "    ") + text[end:]
        writeIfChanged (os.path.join (args.out, rel), text)


def main():
    parser = argparse.ArgumentParser (description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers (dest="mode", required=True)
    native = sub.add_parser ("native")
    native.add_argument ("--table", required=True)
    native.add_argument ("--exports", required=True)
    native.add_argument ("--src", required=True)
    native.add_argument ("--out", required=True)
    java = sub.add_parser ("java")
    java.add_argument ("--table", required=True)
    java.add_argument ("--src", required=True)
    java.add_argument ("--out", required=True)
    args = parser.parse_args()
    try:
        (generateNative if args.mode == "native" else generateJava) (args)
    except TableError as e:
        sys.exit ("gen_natives.py: %s: %s" % (args.table, e))


if __name__ == "__main__":
    main()
