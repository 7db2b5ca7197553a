#!/usr/bin/env python3
"""The natives generator on small tables of its own: a row whose parameter names or target do not
fit fails the run naming the row's line, and a good table gives the instance's forwarders and
Java declarations with the table's parameter names."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ.get ("ZEPHRIN_NATIVES_GENERATOR") or os.path.join (
    os.path.dirname (os.path.abspath (__file__)), "..", "..", "tools", "gen_natives.py")

HEADER = "# A widget family of two rows per kind of forwarder.\nclass\tmethod\tsignature\texport\tslot\tflags\tparams\ttarget\n"
FIRST_ROW_LINE = 3

GOOD_ROWS = [
    "zephrin/core/Widget\t_SetWidth\t(I)V\tWidget_SetWidth\t1\t-\twidth\tWidget::SetWidth",
    "zephrin/core/Widget\tAttach\t(Lzephrin/core/Widget;)Z\tWidget_Attach\t2\t-\tchild\tWidget::Attach",
    "zephrin/core/Widget\t_SetSkew\t(DZ)V\tWidget_SetSkew\t3\tnative-bool\tskew,symmetric\tWidget::SetSkew",
    "zephrin/core/Widget\tGetCount\t()I\tWidget_GetCount\t4\tno-args\t-\tWidget::GetCount",
    "zephrin/core/Widget\tClear\t()V\tWidget_Clear\t5\t-\t-\t-",
]

WIDGET_HEADER = """#pragma once
#include <jni.h>

// Hidden (env, object) is only talked about here.
class Widget
{
public:
    static void SetWidth (JNIEnv* env, jobject object, int width);
    static bool Attach (JNIEnv* env, jobject object, jobject child);
    static void SetSkew (JNIEnv* env, jobject object, double skew, bool symmetric);
    static int GetCount();
};
"""


def writeFile (path, text):
    os.makedirs (os.path.dirname (path), exist_ok=True)
    with open (path, "w", encoding="utf-8") as f:
        f.write (text)


def readFile (path):
    with open (path, encoding="utf-8") as f:
        return f.read()


class GeneratorRun (unittest.TestCase):
    """A temporary source tree with the forwarding class, one target class and its Java class."""

    def setUp (self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup (folder.cleanup)
        self.root = folder.name
        self.src = os.path.join (self.root, "src")
        self.out = os.path.join (self.root, "out")
        self.exports = os.path.join (self.root, "library-exports.txt")
        writeFile (os.path.join (self.src, "core", "ZephrinCommonImpl.h"), "#pragma once\nclass ZephrinCommonImpl {};\n")
        writeFile (os.path.join (self.src, "widgets", "Widget.h"), WIDGET_HEADER)
        writeFile (os.path.join (self.root, "java", "zephrin", "core", "Widget.java"),
                   "package zephrin.core;\n\npublic class Widget\n{\n}\n")
        writeFile (self.exports, "# none\n")

    def run_generator (self, mode, rows):
        table = os.path.join (self.root, "natives.tsv")
        writeFile (table, HEADER + "".join (r + "\n" for r in rows))
        if mode == "native":
            extra = ["--exports", self.exports, "--src", self.src]
        else:
            extra = ["--src", os.path.join (self.root, "java")]
        return subprocess.run ([sys.executable, GENERATOR, mode, "--table", table, "--out", self.out] + extra,
                               capture_output=True, text=True)


class BadRowFailsNamingItsLine (GeneratorRun):
    # (case, row appended after the good rows, what the message says about it)
    CASES = [
        ("target class without a header",
         "zephrin/core/Widget\tSetHeight\t(I)V\tWidget_SetHeight\t6\t-\theight\tKnob::SetHeight",
         "target Knob::SetHeight needs exactly one Knob.h"),
        ("target not declared in its header",
         "zephrin/core/Widget\tSetHeight\t(I)V\tWidget_SetHeight\t6\t-\theight\tWidget::SetHeight",
         "target Widget::SetHeight not declared in src/widgets/Widget.h"),
        ("target named only in a comment of its header",
         "zephrin/core/Widget\tHide\t()V\tWidget_Hide\t6\t-\t-\tWidget::Hidden",
         "target Widget::Hidden not declared in src/widgets/Widget.h"),
        ("fewer parameter names than arguments",
         "zephrin/core/Widget\tSetSize\t(II)V\tWidget_SetSize\t6\t-\twidth\t-",
         "1 parameter names for the 2 arguments of (II)V"),
        ("parameter names for a method without arguments",
         "zephrin/core/Widget\tReset\t()V\tWidget_Reset\t6\t-\tall\t-",
         "1 parameter names for the 0 arguments of ()V"),
        ("one export, two targets",
         "zephrin/core/Widget\tSetWidthToo\t(I)V\tWidget_SetWidth\t1\t-\twidth\tWidget::SetSkew",
         "Widget_SetWidth serves two rows with different targets"),
    ]

    def test_native_run_fails_and_writes_nothing (self):
        badLine = FIRST_ROW_LINE + len (GOOD_ROWS)
        for case, row, message in self.CASES:
            with self.subTest (case):
                result = self.run_generator ("native", GOOD_ROWS + [row])
                self.assertNotEqual (result.returncode, 0)
                self.assertIn ("natives.tsv: line %d: %s" % (badLine, message), result.stderr)
                self.assertFalse (os.path.exists (self.out))

    def test_target_class_with_two_headers_fails (self):
        writeFile (os.path.join (self.src, "rack", "Widget.h"), WIDGET_HEADER)
        result = self.run_generator ("native", GOOD_ROWS)
        self.assertNotEqual (result.returncode, 0)
        self.assertIn ("natives.tsv: line %d: target Widget::SetWidth needs exactly one Widget.h" % FIRST_ROW_LINE,
                       result.stderr)
        self.assertIn ("src/rack/Widget.h, src/widgets/Widget.h", result.stderr)

    def test_java_run_checks_parameter_names_too (self):
        result = self.run_generator ("java", GOOD_ROWS + ["zephrin/core/Widget\tMove\t(II)V\tWidget_Move\t6\t-\tx,y,z\t-"])
        self.assertNotEqual (result.returncode, 0)
        self.assertIn ("natives.tsv: line %d: 3 parameter names" % (FIRST_ROW_LINE + len (GOOD_ROWS)), result.stderr)


class GoodTableGeneratesForwarders (GeneratorRun):
    def setUp (self):
        super().setUp()
        result = self.run_generator ("native", GOOD_ROWS)
        self.assertEqual (result.returncode, 0, result.stderr)
        self.declarations = readFile (os.path.join (self.out, "include", "ZephrinCommonForwarders.h"))
        self.bodies = readFile (os.path.join (self.out, "ZephrinCommonForwarders.cpp"))

    def test_only_rows_with_a_target_are_overridden (self):
        self.assertIn ("void Widget_SetWidth (JNIEnv* env, jobject self, jint width) override;", self.declarations)
        self.assertNotIn ("Widget_Clear", self.declarations)
        self.assertNotIn ("Widget_Clear", self.bodies)

    def test_bodies_include_the_headers_and_call_the_targets (self):
        self.assertIn ('#include "core/ZephrinCommonImpl.h"', self.bodies)
        self.assertIn ('#include "widgets/Widget.h"', self.bodies)
        # (forwarder's first line, its statement)
        cases = [
            ("void ZephrinCommonImpl::Widget_SetWidth (JNIEnv* env, jobject self, jint width)",
             "Widget::SetWidth (env, self, width);"),
            ("jboolean ZephrinCommonImpl::Widget_Attach (JNIEnv* env, jobject self, jobject child)",
             "return Widget::Attach (env, self, child) ? JNI_TRUE : JNI_FALSE;"),
            ("void ZephrinCommonImpl::Widget_SetSkew (JNIEnv* env, jobject self, jdouble skew, bool symmetric)",
             "Widget::SetSkew (env, self, skew, symmetric);"),
            ("jint ZephrinCommonImpl::Widget_GetCount()",
             "return Widget::GetCount();"),
        ]
        for signature, statement in cases:
            with self.subTest (signature):
                self.assertIn ("%s\n{\n    %s\n}\n" % (signature, statement), self.bodies)

    def test_an_unchanged_table_leaves_the_outputs_untouched (self):
        path = os.path.join (self.out, "ZephrinCommonForwarders.cpp")
        os.utime (path, (1000, 1000))
        self.assertEqual (self.run_generator ("native", GOOD_ROWS).returncode, 0)
        self.assertEqual (os.stat (path).st_mtime, 1000)


class GoodTableNamesJavaParameters (GeneratorRun):
    def test_declarations_carry_the_table_names (self):
        result = self.run_generator ("java", GOOD_ROWS)
        self.assertEqual (result.returncode, 0, result.stderr)
        java = readFile (os.path.join (self.out, "zephrin", "core", "Widget.java"))
        for declaration in ["public native void _SetWidth (int width);",
                            "public native boolean Attach (zephrin.core.Widget child);",
                            "public native void _SetSkew (double skew, boolean symmetric);",
                            "public native int GetCount();"]:
            with self.subTest (declaration):
                self.assertIn (declaration, java)
        self.assertNotIn ("arg0", java)


if __name__ == "__main__":
    unittest.main()
