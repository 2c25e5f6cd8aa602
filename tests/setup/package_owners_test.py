#!/usr/bin/python3
"""Every system file the build read (headers from the compiler's dependency
records, libraries from the link lines, other build inputs such as fonts) must
belong to a Debian package that scripts/setup installs or that one of those
depends on, so that the set-up on a fresh machine brings all of it.

Usage: package_owners_test.py SOURCE_DIR BUILD_DIR NINJA
"""
import json
import os
import re
import shlex
import subprocess
import sys

# Where a fresh machine's files come from; /usr/local and the like are not.
SYSTEM_PREFIX = "/usr/"
LIBRARY_FILE = re.compile(r"\.(a|so)(\.\d+)*$")
DPKG_STATUS = "/var/lib/dpkg/status"


def run(*args, cwd=None, check=True):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if check and done.returncode != 0:
        sys.exit(f"package-owners: {' '.join(args)} failed: {done.stderr.strip()}")
    return done


def setup_packages(source_dir):
    script = os.path.join(source_dir, "scripts", "setup")
    listing = run("bash", "-c", 'eval "$(sed -n "/^packages=(/,/^)/p" "$1")"; printf "%s\\n" "${packages[@]}"',
                  "_", script).stdout.split()
    if not listing:
        sys.exit("package-owners: no package list found in scripts/setup")
    return listing


def headers(build_dir, ninja):
    """Every file a compile step read, as the compiler reported it to ninja."""
    found = set()
    for line in run(ninja, "-C", build_dir, "-t", "deps").stdout.splitlines():
        if line.startswith(" "):
            found.add(os.path.normpath(os.path.join(build_dir, line.strip())))
    return found


def library_dirs(compiler):
    out = run(compiler, "-print-search-dirs").stdout
    for line in out.splitlines():
        if line.startswith("libraries: ="):
            return [os.path.normpath(d) for d in line[len("libraries: ="):].split(":") if d]
    return []


def link_commands(build_dir, ninja):
    """The word lists of the commands that link (CMake wraps them in ": && ... && :")."""
    for line in run(ninja, "-C", build_dir, "-t", "commands").stdout.splitlines():
        try:
            words = shlex.split(line)
        except ValueError:
            continue
        command = []
        for word in words + ["&&"]:
            if word not in ("&&", ":"):
                command.append(word)
                continue
            if "-o" in command and any(w.startswith("-l") or LIBRARY_FILE.search(w) for w in command):
                yield command
            command = []


def linked_libraries(build_dir, ninja):
    """Every library a link line names, by path or as -lname resolved as ld would."""
    found = set()
    search_dirs = {}
    for words in link_commands(build_dir, ninja):
        compiler = words[0]
        extra_dirs = [w[2:] for w in words if w.startswith("-L") and len(w) > 2]
        for word in words:
            if word.startswith("-l") and len(word) > 2:
                if compiler not in search_dirs:
                    search_dirs[compiler] = library_dirs(compiler)
                name = word[2:]
                for directory in extra_dirs + search_dirs[compiler]:
                    hits = [os.path.join(directory, f"lib{name}{ext}") for ext in (".so", ".a")]
                    hit = next((h for h in hits if os.path.exists(h)), None)
                    if hit:
                        found.add(os.path.normpath(hit))
                        break
                else:
                    sys.exit(f"package-owners: cannot find the library of {word} on the link line")
            elif os.path.isabs(word) and LIBRARY_FILE.search(word):
                found.add(os.path.normpath(word))
    return found


def other_inputs(build_dir, ninja):
    """Files that build steps take as inputs besides sources (fonts, libraries).
    Not what CMake read to configure: it also reads optional files merely
    because they are installed (GTest's config includes GMock's if present)."""
    out = run(ninja, "-C", build_dir, "-t", "inputs", "all").stdout
    return {os.path.normpath(os.path.join(build_dir, line)) for line in out.splitlines() if line.strip()}


def candidates(path):
    """The names dpkg may know a file by: as read, without /usr (merged /usr), resolved."""
    names = [path]
    real = os.path.realpath(path)
    for name in (path, real):
        if name not in names:
            names.append(name)
        if name.startswith("/usr/"):
            short = name[len("/usr"):]
            if short not in names:
                names.append(short)
    return names


def dpkg_owners(paths, cache_file):
    """Path -> owning packages, through batched dpkg -S; kept in the build dir
    until the package database changes."""
    status = os.stat(DPKG_STATUS)
    key = f"{status.st_mtime_ns}:{status.st_size}"
    cache = {}
    try:
        with open(cache_file) as f:
            stored = json.load(f)
        if stored.get("key") == key:
            cache = stored["owners"]
    except (OSError, ValueError, KeyError):
        pass

    wanted = [p for p in paths if p not in cache]
    pending = {p: candidates(p) for p in wanted}
    while pending:
        batch_names = sorted({names[0] for names in pending.values()})
        answers = {}
        for start in range(0, len(batch_names), 400):
            chunk = batch_names[start:start + 400]
            out = run("dpkg", "-S", *chunk, check=False).stdout
            for line in out.splitlines():
                if line.startswith("diversion ") or ": " not in line:
                    continue
                owners, name = line.split(": ", 1)
                answers[name] = sorted({o.strip().split(":")[0] for o in owners.split(",")})
        next_pending = {}
        for path, names in pending.items():
            if names[0] in answers:
                cache[path] = answers[names[0]]
            elif len(names) > 1:
                next_pending[path] = names[1:]
            else:
                cache[path] = []
        pending = next_pending

    if wanted:
        tmp = cache_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump({"key": key, "owners": cache}, f)
        os.replace(tmp, cache_file)
    return {p: cache[p] for p in paths}


def dependency_closure(roots):
    """The listed packages and everything they depend on, over the package database."""
    out = run("dpkg-query", "-W", "-f", "${Package}\t${Provides}\t${Pre-Depends}\t${Depends}\n").stdout
    depends, providers = {}, {}
    for line in out.splitlines():
        package, provides, pre_depends, plain_depends = (line.split("\t") + ["", "", ""])[:4]
        names = []
        for group in f"{pre_depends},{plain_depends}".split(","):
            names += [alt.split("(")[0].strip().split(":")[0] for alt in group.split("|")]
        depends.setdefault(package, set()).update(n for n in names if n)
        for virtual in provides.split(","):
            virtual = virtual.split("(")[0].strip()
            if virtual:
                providers.setdefault(virtual, set()).add(package)
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo += depends.get(name, ())
        todo += providers.get(name, ())
    return seen


def main():
    source_dir, build_dir, ninja = sys.argv[1:4]
    listed = setup_packages(source_dir)
    read = headers(build_dir, ninja) | linked_libraries(build_dir, ninja) | other_inputs(build_dir, ninja)
    system_files = sorted(p for p in read if p.startswith(SYSTEM_PREFIX))
    if not system_files:
        sys.exit("package-owners: the build read no system file; is the build complete?")

    owners = dpkg_owners(system_files, os.path.join(build_dir, "package-owners.cache.json"))
    allowed = dependency_closure(listed)
    problems = []
    for path in system_files:
        packages = owners[path]
        if not packages:
            problems.append(f"package-owners: {path} is read by the build but belongs to no Debian package")
        elif not allowed.intersection(packages):
            problems.append(f"package-owners: {path} is read by the build but comes from {', '.join(packages)}, "
                            "which scripts/setup neither lists nor gets through a listed package")
    for line in problems:
        print(line)
    if problems:
        return 1
    used = {p for path in system_files for p in owners[path]}
    print(f"package-owners: {len(system_files)} system files read by the build, from {len(used)} packages, "
          "all brought by scripts/setup")
    return 0


if __name__ == "__main__":
    sys.exit(main())
