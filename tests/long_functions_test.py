"""Cases of scripts/long_functions.py: which brace blocks count as
functions, how long each is, which are allowed, and the --check status."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "long_functions.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import long_functions  # noqa: E402


def body(lines):
    """Statements to fill a body: `lines` lines."""
    return "".join(f"  x += {n};\n" for n in range(lines))


class FunctionsFoundTest(unittest.TestCase):
    # name, source, the functions found as (name, brace line, lines)
    CASES = [
        ("a free function", "int F(int a) {\n" + body(3) + "}\n", [("F", 1, 5)]),
        ("a signature over two lines starts at its brace",
         "int F(int a,\n      int b) {\n" + body(2) + "}\n", [("F", 2, 4)]),
        ("const, noexcept and a trailing return type",
         "auto T::F() const noexcept -> int {\n  return 1;\n}\n", [("T::F", 1, 3)]),
        ("a method of a class inside a namespace",
         "namespace a {\nstruct T {\n  void F() {\n" + body(1) + "  }\n};\n}\n", [("F", 3, 3)]),
        ("a lambda inside a function is part of it",
         "void F() {\n  auto g = [&](int a) {\n    return a;\n  };\n}\n", [("F", 1, 5)]),
        ("control blocks and initialisers are not functions",
         "const int k[] = {1, 2,\n 3};\nstruct T { int a; };\nvoid F() {\n  if (x) {\n  }\n}\n", [("F", 4, 4)]),
        ("braces in strings, characters and comments do not count",
         "void F() {\n  s = \"}{\";\n  c = '}';\n  // }\n  /* { */\n}\n", [("F", 1, 6)]),
        ("a raw string's braces do not count",
         "void F() {\n  s = R\"x(}}})x\";\n}\n", [("F", 1, 3)]),
        ("a constructor with an initialiser list",
         "T::T(int a) : Base(a), b_(a) {\n" + body(1) + "}\n", [("T::T", 1, 3)]),
        ("a lambda at namespace scope", "const auto k = [] {\n  return 1;\n}();\n", [("lambda", 1, 3)]),
        ("a JavaScript function, method and arrow function",
         "export function f(a) {\n  return `${a}}`;\n}\nclass C {\n  m(b) {\n    return b;\n  }\n}\n"
         "const g = (c) => {\n  return c;\n};\n",
         [("f", 1, 3), ("m", 5, 3), ("g", 9, 3)]),
        ("a callback given to a call at the top of a module",
         "on('click', () => {\n  go();\n});\n", [("arrow function", 1, 3)]),
    ]

    def test_cases(self):
        for name, source, expected in self.CASES:
            with self.subTest(name):
                found = [(f, brace, length) for f, _, brace, length in long_functions.functions_in(source)]
                self.assertEqual(found, expected)


class CheckTest(unittest.TestCase):
    # name, source, exit status of --check, whether the function is listed
    CASES = [
        ("81 lines is too long", "void Long() {\n" + body(79) + "}\n", 1, True),
        ("80 lines is not", "void Fits() {\n" + body(78) + "}\n", 0, False),
        ("the marker in the comment above allows it",
         "// Long on purpose: one table.\nvoid Long() {\n" + body(79) + "}\n", 0, False),
        ("the marker above a template line allows it",
         "// What it does.\n// Long on purpose: one table.\ntemplate <typename T>\nvoid Long() {\n" + body(79) + "}\n",
         0, False),
        ("the marker on a comment further up does not",
         "// Long on purpose: one table.\nint k = 1;\n\nvoid Long() {\n" + body(79) + "}\n", 1, True),
    ]

    def test_cases(self):
        for name, source, status, listed in self.CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as folder:
                    path = os.path.join(folder, "a.cpp")
                    with open(path, "w", encoding="utf-8") as file:
                        file.write(source)
                    run = subprocess.run([sys.executable, SCRIPT, "--check", folder], capture_output=True, text=True)
                    self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                    self.assertEqual("Long is 81 lines" in run.stdout, listed, run.stdout)


if __name__ == "__main__":
    unittest.main()
