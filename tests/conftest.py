"""The suite under pytest: the options each test file is given (harness.OPTION_NAMES), the
rules that a registered test runs its file whole, with every input it is given there and
no test skipped, the browser engine each test class is for, and the fixtures the suites
share."""

import os
import sys

import pytest

# The options that name an input, which must be there: not --picture, which is written.
INPUTS = ("--binary", "--zip", "--keys", "--axe", "--build-dir", "--root")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def pytest_addoption(parser):
    group = parser.getgroup("kestrola")
    for name in harness.OPTION_NAMES:
        group.addoption(name, default=None)


def pytest_configure(config):
    harness.configure(config.option)
    # Where the whole file stands for a suite (CTest's tests set this), a filter would let
    # the suite shrink and still pass, whether on the command line or in PYTEST_ADDOPTS.
    if os.environ.get("KESTROLA_WHOLE_SUITE"):
        narrowed = [what for what, given in (("-k", config.option.keyword), ("-m", config.option.markexpr),
                                             ("--deselect", config.getoption("deselect")),
                                             ("a test's id", any("::" in arg for arg in config.args)))
                    if given]
        if narrowed:
            raise pytest.UsageError("%s runs part of a suite that must run whole" % ", ".join(narrowed))
        # An input that is not there would turn its tests into skips or errors of another kind.
        given = [(name, getattr(config.option, name[2:].replace("-", "_"))) for name in INPUTS]
        absent = ["%s %s" % (name, path) for name, path in given if path and not os.path.exists(path)]
        if absent:
            raise pytest.UsageError("the suite's inputs are not there: %s" % ", ".join(absent))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Where the whole suite is asked for (by CTest, or by a script that runs a test file
    as a program, as the package and fresh-root stages do), a skipped test fails, saying
    why it was skipped: the file's status would count it as passed. A test that cannot
    run on a platform is not registered there."""
    outcome = yield
    report = outcome.get_result()
    whole = os.environ.get("KESTROLA_WHOLE_SUITE") or os.path.basename(sys.argv[0]).endswith("_test.py")
    # An expected failure is reported as a skip too, and is no more a pass.
    if whole and report.skipped:
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
        report.outcome = "failed"
        report.longrepr = "%s was skipped where the whole suite runs (%s)" % (item.nodeid, reason)


def pytest_collection_modifyitems(config, items):
    """A test for some browser engines (engines = (...) in its class, or else in its module)
    runs only when --engine names one of them (chromium by default)."""
    engine = config.option.engine or "chromium"

    def engines(item):
        return getattr(item.cls, "engines", getattr(item.module, "engines", (engine,)))

    chosen = [item for item in items if engine in engines(item)]
    dropped = [item for item in items if item not in chosen]
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = chosen


@pytest.fixture
def program_test():
    """A ProgramTest's X server, working directory and helpers, for a pytest function."""
    with harness.Case(harness.ProgramTest) as case:
        yield case
