"""The type stubs name exactly what the package has, with the same parameters."""
import ast
import inspect
import os

import pytest

import varnozlc
import varnozlc.filters

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "varnozlc")


def stub_tree(name):
    with open(os.path.join(STUBS, name)) as f:
        return ast.parse(f.read())


def stub_parameters(fn):
    a = fn.args
    names = [p.arg for p in a.posonlyargs + a.args]
    if a.kwonlyargs:
        names += ["*"] + [p.arg for p in a.kwonlyargs]
    return [n for n in names if n not in ("self", "cls")]


def split_top_level(text):
    parts, depth, current = [], 0, ""
    for ch in text:
        depth += ch in "([{"
        depth -= ch in ")]}"
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    return parts + [current] if current.strip() else parts


def live_parameters(obj, name):
    """Parameter names of a Python function, or of a native one from its signature line."""
    try:
        names = list(inspect.signature(obj).parameters)
        kinds = [p.kind for p in inspect.signature(obj).parameters.values()]
        out = []
        for n, k in zip(names, kinds):
            if k == inspect.Parameter.KEYWORD_ONLY and "*" not in out:
                out.append("*")
            out.append(n)
        return [n for n in out if n not in ("self", "cls")]
    except (TypeError, ValueError):
        pass
    line = obj.__doc__.splitlines()[0]
    assert line.startswith(name + "("), line
    inner = line[len(name) + 1:line.rindex(") ->")]
    names = [p.split(":")[0].split("=")[0].strip() for p in split_top_level(inner)]
    return [n for n in names if n and n not in ("self", "cls")]


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__init__", "__array__", "__version__")}


def stub_members(cls_node, classes):
    """Members of a stub class with those of the stub-only bases (private names) it derives from."""
    members = {}
    for base in cls_node.bases:
        if isinstance(base, ast.Name) and base.id.startswith("_"):
            members.update(stub_members(classes[base.id], classes))
    for node in cls_node.body:
        if isinstance(node, ast.FunctionDef):
            is_property = any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)
            members[node.name] = None if is_property else node
        elif isinstance(node, ast.AnnAssign):
            members[node.target.id] = None
    return members


def check_module(module, tree):
    top = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            top[node.target.id] = None
    exported = set(getattr(module, "__all__", public(dir(module))))
    assert exported - set(top) - {"filters"} == set(), "missing from the stub"
    for name, node in top.items():
        if name in ("ImageLike", "Area", "Progress") or name.startswith("_") and name != "__version__":
            continue  # aliases and the stub's shared bases
        assert hasattr(module, name), name + " is in the stub only"
        live = getattr(module, name)
        if isinstance(node, ast.FunctionDef):
            assert stub_parameters(node) == live_parameters(live, name), name
        elif isinstance(node, ast.ClassDef):
            members = stub_members(node, {n: c for n, c in top.items() if isinstance(c, ast.ClassDef)})
            live_members = public(n for n in vars(live) if n != "__init__" or "__init__" in members)
            if issubclass(live, BaseException):
                continue
            assert set(members) == live_members, name
            for member, fn in members.items():
                if fn is None:
                    assert isinstance(vars(live)[member], property), name + "." + member + " is no attribute"
                else:
                    assert stub_parameters(fn) == live_parameters(getattr(live, member), member), name + "." + member


@pytest.mark.parametrize("module,stub", [(varnozlc, "__init__.pyi"), (varnozlc.filters, "filters.pyi")])
def test_the_stub_matches_the_module(module, stub):
    check_module(module, stub_tree(stub))


def test_every_public_name_has_a_docstring():
    for name in varnozlc.__all__:
        obj = getattr(varnozlc, name)
        if callable(obj):
            assert obj.__doc__, name
    for cls in (varnozlc.Classifier, varnozlc.TrainingSet, varnozlc.Image):
        for member in public(vars(cls)) - {"__init__"}:
            assert getattr(cls, member).__doc__, cls.__name__ + "." + member


def stub_defaults(fn):
    """Literal default values of a stub function's parameters, by name."""
    a = fn.args
    out = {}
    positional = a.posonlyargs + a.args
    for p, d in zip(positional[len(positional) - len(a.defaults):], a.defaults):
        out[p.arg] = d
    for p, d in zip(a.kwonlyargs, a.kw_defaults):
        if d is not None:
            out[p.arg] = d
    return {n: ast.literal_eval(d) for n, d in out.items() if isinstance(d, ast.Constant)}


def live_defaults(obj, name):
    """Literal default values of a native function, from its signature line."""
    line = obj.__doc__.splitlines()[0]
    inner = line[len(name) + 1:line.rindex(") ->")]
    out = {}
    for p in split_top_level(inner):
        if "=" in p:
            key, value = p.split("=", 1)
            try:
                out[key.split(":")[0].strip()] = ast.literal_eval(value.strip())
            except (ValueError, SyntaxError):
                pass
    return out


def test_the_learning_defaults_of_the_stub_are_the_librarys():
    tree = stub_tree("__init__.pyi")
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "TrainingSet")
    learn = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "learn")
    live = live_defaults(varnozlc.TrainingSet.learn, "learn")
    assert "features_per_class" in live  # the signature line was read
    assert stub_defaults(learn) == live
