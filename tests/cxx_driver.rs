//! The build script's compiler logic, driven with a fake environment: the
//! order variables are read in, how a compiler value is split, the flags per
//! target, the Visual Studio lookup in a fake vswhere tree, the job slots of the
//! tool's build.

// The cases are tables of tuples, on purpose.
#![allow(clippy::type_complexity)]

#[path = "../native/cxx.rs"]
mod cxx;
#[path = "../cargo-quillet/jobs.rs"]
mod jobs;

use cxx::{Family, Found, LangFlags};
use std::collections::HashMap;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

const LINUX: &str = "x86_64-unknown-linux-gnu";
const MSVC: &str = "x86_64-pc-windows-msvc";
const LANG: LangFlags = LangFlags { gnu: &["-std=c++20"], msvc: &["/std:c++20", "/EHsc"] };

fn env_of<'a>(vars: &'a [(&'a str, &'a str)]) -> impl Fn(&str) -> Option<String> + 'a {
    let map: HashMap<&str, &str> = vars.iter().cloned().collect();
    move |name| map.get(name).map(|v| v.to_string())
}

fn found(var: &str, value: &str) -> Found {
    Found { var: var.to_string(), value: value.to_string() }
}

fn scratch(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("cxx_driver").join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

#[test]
fn variables_are_read_most_specific_first() {
    let dash = "CXX_x86_64-unknown-linux-gnu";
    let under = "CXX_x86_64_unknown_linux_gnu";
    #[rustfmt::skip]
    let cases: &[(&[(&str, &str)], &str, Option<(&str, &str)>)] = &[
        (&[("CXX", "c"), ("HOST_CXX", "h"), (under, "u"), (dash, "d")], LINUX, Some((dash, "d"))),
        (&[("CXX", "c"), ("HOST_CXX", "h"), (under, "u")], LINUX, Some((under, "u"))),
        (&[("CXX", "aarch64-linux-gnu-g++"), ("HOST_CXX", "g++")], LINUX, Some(("HOST_CXX", "g++"))),
        (&[("CXX", "c")], LINUX, Some(("CXX", "c"))),
        (&[], LINUX, None),
        // A cross build reads TARGET_, not HOST_.
        (&[("CXX", "c"), ("HOST_CXX", "h"), ("TARGET_CXX", "t")], "aarch64-unknown-linux-gnu", Some(("TARGET_CXX", "t"))),
    ];
    for (vars, target, expected) in cases {
        let env = env_of(vars);
        let got = cxx::lookup(&env, "CXX", target, LINUX);
        assert_eq!(got, expected.map(|(v, x)| found(v, x)), "{:?} for {}", vars, target);
    }
    // An empty value counts: `HOST_CXXFLAGS=` hides the target's CXXFLAGS.
    let env = env_of(&[("CXXFLAGS", "-flto=full"), ("HOST_CXXFLAGS", "")]);
    assert_eq!(cxx::lookup(&env, "CXXFLAGS", LINUX, LINUX), Some(found("HOST_CXXFLAGS", "")));
}

#[test]
fn compiler_values_split_as_cc_reads_them() {
    let spaced = scratch("spaced").join("my g++");
    fs::write(&spaced, "").unwrap();
    let spaced = spaced.display().to_string();
    let exists = |p: &str| Path::new(p).exists();
    #[rustfmt::skip]
    let cases: &[(&str, Option<&str>, Option<(&str, Option<&str>, &str, &[&str])>)] = &[
        // value, RUSTC_WRAPPER -> (wrapper origin, wrapper, program, args)
        ("ccache g++", None, Some(("CXX", Some("ccache"), "g++", &[]))),
        ("sccache clang++ -m64", None, Some(("CXX", Some("sccache"), "clang++", &["-m64"]))),
        ("/usr/bin/distcc  g++", None, Some(("CXX", Some("/usr/bin/distcc"), "g++", &[]))),
        ("icecc g++", None, Some(("CXX", Some("icecc"), "g++", &[]))),
        ("cachepot g++", None, Some(("CXX", Some("cachepot"), "g++", &[]))),
        ("g++ -m32 -O1", None, Some(("", None, "g++", &["-m32", "-O1"]))),
        // A wrapper with nothing to wrap is the program.
        ("ccache", None, Some(("", None, "ccache", &[]))),
        ("  ", None, None),
        ("g++", Some("sccache"), Some(("RUSTC_WRAPPER", Some("sccache"), "g++", &[]))),
        ("ccache g++", Some("sccache"), Some(("CXX", Some("ccache"), "g++", &[]))),
        // An existing path is taken whole: no splitting, no RUSTC_WRAPPER.
        (&spaced, Some("sccache"), Some(("", None, &spaced, &[]))),
    ];
    for (value, rustc_wrapper, expected) in cases {
        let tool = cxx::parse_tool(&found("CXX", value), &exists, *rustc_wrapper);
        let got = tool.as_ref().map(|t| {
            let args: Vec<&str> = t.args.iter().map(String::as_str).collect();
            (t.wrapper_origin.as_deref().unwrap_or(""), t.wrapper.as_deref(), t.program.as_str(), args)
        });
        let expected = expected.map(|(o, w, p, a)| (o, w, p, a.to_vec()));
        assert_eq!(got, expected, "CXX={:?} RUSTC_WRAPPER={:?}", value, rustc_wrapper);
        if let Some(t) = tool {
            assert_eq!(t.origin, "CXX");
        }
    }
}

#[test]
fn rustc_wrapper_counts_only_for_caches_of_cxx() {
    for (value, expected) in [
        ("sccache", true),
        ("/home/u/.cargo/bin/sccache", true),
        ("C:\\tools\\sccache.exe", true),
        ("cachepot", true),
        ("ccache", false),
        ("/usr/bin/my-rustc-wrapper", false),
    ] {
        let vars = [("RUSTC_WRAPPER", value)];
        let env = env_of(&vars);
        assert_eq!(cxx::rustc_wrapper(&env).is_some(), expected, "RUSTC_WRAPPER={}", value);
    }
    let env = env_of(&[("RUSTC_WRAPPER", "sccache")]);
    let tool = cxx::default_tool(LINUX, cxx::rustc_wrapper(&env).as_deref());
    assert_eq!((tool.wrapper.as_deref(), tool.program.as_str()), (Some("sccache"), "c++"));
    for (target, program) in [(MSVC, "cl.exe"), ("x86_64-pc-windows-gnu", "g++"), ("aarch64-apple-darwin", "c++")] {
        assert_eq!(cxx::default_tool(target, None).program, program, "{}", target);
    }
}

#[test]
fn family_follows_the_program_name() {
    let msvc = Family::Msvc { clang_cl: false };
    let clang_cl = Family::Msvc { clang_cl: true };
    for (program, args, expected) in [
        ("cl.exe", "", msvc),
        ("cl", "", msvc),
        ("C:\\Program Files\\VS\\bin\\HostX64\\x64\\CL.EXE", "", msvc),
        ("clang-cl", "", clang_cl),
        ("C:\\LLVM\\bin\\clang-cl.exe", "", clang_cl),
        ("clang", "--driver-mode=cl", clang_cl),
        ("clang++", "", Family::Clang),
        ("/usr/bin/clang++-14", "", Family::Clang),
        ("g++", "", Family::Gnu),
        ("c++", "", Family::Gnu),
        ("aarch64-linux-gnu-g++", "", Family::Gnu),
    ] {
        let args: Vec<String> = args.split_whitespace().map(String::from).collect();
        assert_eq!(cxx::family(program, &args), expected, "{}", program);
    }
}

/// The compile command for `CXX=cxx_value` on `target`, with `user` in
/// CXXFLAGS: its arguments after the program.
fn args_for(cxx_value: &str, target: &str, crt_static: bool, user: &str) -> Vec<String> {
    let features = if crt_static { "crt-static,sse2" } else { "sse2" };
    let vars = [("TARGET", target), ("HOST", target), ("CXX", cxx_value), ("CXXFLAGS", user), ("CARGO_CFG_TARGET_FEATURE", features)];
    let compiler = cxx::Compiler::find(&env_of(&vars));
    let lib = cxx::Library {
        name: "probe",
        sources: &[],
        include_dirs: &[PathBuf::from("inc")],
        lang: LANG,
        opt_level: "2",
        out_dir: Path::new("out"),
    };
    let command = compiler.command(&lib, "2", Path::new("u.cpp"), Path::new("u.obj"));
    command.get_args().map(|a| a.to_string_lossy().into_owned()).collect()
}

fn position(args: &[String], flag: &str) -> usize {
    args.iter().position(|a| a == flag).unwrap_or_else(|| panic!("no {} in {:?}", flag, args))
}

#[test]
fn flags_per_target_and_dialect() {
    #[rustfmt::skip]
    let cases: &[(&str, &str, bool, &[&str], &[&str])] = &[
        // CXX, target, crt-static, present (in this order), absent
        ("g++", LINUX, false,
            &["-O2", "-fPIC", "USER", "-std=c++20", "-fno-lto", "-Iinc"], &["/MD", "--target=x86_64-unknown-linux-gnu"]),
        ("g++", "x86_64-pc-windows-gnu", false, &["-O2", "USER", "-std=c++20", "-fno-lto"], &["-fPIC"]),
        ("cl.exe", MSVC, false,
            &["/MD", "/nologo", "/utf-8", "/O2", "USER", "/std:c++20", "/EHsc", "/GL-", "/Iinc"], &["/MT", "-fPIC", "-std=c++20"]),
        ("cl.exe", MSVC, true, &["/MT", "USER", "/EHsc"], &["/MD"]),
        ("clang-cl", MSVC, false,
            &["/MD", "/nologo", "/utf-8", "--target=x86_64-pc-windows-msvc", "USER", "/std:c++20", "-fno-lto", "/Iinc"], &["-fPIC", "/GL-"]),
        ("clang++", MSVC, false,
            &["-O2", "--target=x86_64-pc-windows-msvc", "-fms-runtime-lib=dll", "USER", "-std=c++20", "-fno-lto", "-Iinc"],
            &["/MD", "/nologo", "-fPIC"]),
        ("clang++", MSVC, true, &["-fms-runtime-lib=static", "USER"], &["-fms-runtime-lib=dll"]),
        ("clang++", LINUX, false, &["-fPIC", "USER", "-std=c++20", "-fno-lto"], &["--target=x86_64-unknown-linux-gnu"]),
    ];
    for (cxx_value, target, crt_static, present, absent) in cases {
        let args = args_for(cxx_value, target, *crt_static, "USER");
        let at: Vec<usize> = present.iter().map(|f| position(&args, f)).collect();
        assert!(at.windows(2).all(|w| w[0] < w[1]), "{} on {}: order of {:?} in {:?}", cxx_value, target, present, args);
        for flag in absent.iter() {
            assert!(!args.iter().any(|a| a == flag), "{} on {}: {} in {:?}", cxx_value, target, flag, args);
        }
    }
    // Arguments carried in CXX come first, before anything of ours.
    assert_eq!(args_for("g++ -m32", LINUX, false, "")[0], "-m32");
    // The unit and its object last, in the dialect's spelling.
    assert!(args_for("cl.exe", MSVC, false, "").ends_with(&["/c".to_string(), "u.cpp".to_string(), "/Fou.obj".to_string()]));
    let gnu = args_for("g++", LINUX, false, "");
    assert_eq!(gnu[gnu.len() - 4..], ["-c", "u.cpp", "-o", "u.obj"]);
}

#[test]
fn cxx_runtime_per_target() {
    let tool = cxx::default_tool(LINUX, None);
    for (vars, target, flags, expected) in [
        (&[][..], LINUX, "", Some("stdc++")),
        (&[][..], LINUX, "-stdlib=libc++", Some("c++")),
        (&[][..], "aarch64-apple-darwin", "", Some("c++")),
        (&[][..], "x86_64-unknown-freebsd", "", Some("c++")),
        (&[][..], MSVC, "", None),
        (&[("CXXSTDLIB", "c++abi")][..], LINUX, "", Some("c++abi")),
        (&[("CXXSTDLIB", "c++"), ("HOST_CXXSTDLIB", "")][..], LINUX, "", None),
    ] {
        let env = env_of(vars);
        let flags: Vec<String> = flags.split_whitespace().map(String::from).collect();
        let host = if target == MSVC { MSVC } else { target };
        let got = jobs::cxx_runtime(&env, target, host, &tool, &flags);
        assert_eq!(got.as_deref(), expected, "{:?} {}", vars, target);
    }
}

#[test]
fn jobserver_auth_from_cargo_makeflags() {
    use jobs::JobserverAuth::{Fds, Fifo};
    for (flags, expected) in [
        ("-j --jobserver-fds=3,4 --jobserver-auth=3,4", Some(Fds(3, 4))),
        ("--jobserver-fds=5,6", Some(Fds(5, 6))),
        ("-j4 --jobserver-auth=fifo:/tmp/GMfifo12", Some(Fifo("/tmp/GMfifo12".to_string()))),
        ("-j4", None),
        ("--jobserver-auth=-1,-1", None),
        ("--jobserver-auth=3", None),
    ] {
        assert_eq!(jobs::parse_makeflags(flags), expected, "{}", flags);
    }
}

/// A fifo jobserver holding `tokens` free tokens, and the CARGO_MAKEFLAGS
/// that name it. The handle keeps the fifo open for reading the tokens back.
#[cfg(unix)]
fn fifo_jobserver(dir: &Path, tokens: usize) -> (fs::File, String) {
    use std::io::Write;
    let fifo = dir.join("jobserver");
    assert!(Command::new("mkfifo").arg(&fifo).status().unwrap().success());
    let mut handle = fs::OpenOptions::new().read(true).write(true).open(&fifo).unwrap();
    handle.write_all(&b"++++++++"[..tokens]).unwrap();
    (handle, format!("-j --jobserver-auth=fifo:{}", fifo.display()))
}

/// The free tokens in the fifo, read without blocking: a marker goes in
/// after them.
#[cfg(unix)]
fn free_tokens(handle: &mut fs::File) -> usize {
    use std::io::{Read, Write};
    handle.write_all(b"|").unwrap();
    let mut buf = [0u8; 64];
    let n = handle.read(&mut buf).unwrap();
    assert_eq!(buf[n - 1], b'|', "the fifo held more than 63 tokens");
    n - 1
}

/// Three jobs that each fail if another one runs at the same time: with
/// only this script's own slot they must all succeed.
#[cfg(unix)]
#[test]
fn jobs_never_exceed_the_slots() {
    let dir = scratch("slots");
    let lock = dir.join("lock");
    let job = || {
        let mut command = Command::new("sh");
        command.arg("-c").arg("mkdir \"$1\" || exit 1; sleep 0.3; rmdir \"$1\"").arg("sh").arg(&lock);
        command
    };
    // An empty jobserver, one that cannot be opened (descriptors that are not
    // pipes), and NUM_JOBS=1 without one.
    use std::os::unix::io::AsRawFd;
    let (_handle, makeflags) = fifo_jobserver(&dir, 0);
    let file = fs::File::create(dir.join("not-a-pipe")).unwrap();
    let not_pipes = format!("-j --jobserver-auth={},{}", file.as_raw_fd(), file.as_raw_fd());
    let rows: [&[(&str, &str)]; 3] = [
        &[("CARGO_MAKEFLAGS", &makeflags), ("NUM_JOBS", "2")],
        &[("CARGO_MAKEFLAGS", &not_pipes), ("NUM_JOBS", "4")],
        &[("NUM_JOBS", "1")],
    ];
    for vars in rows {
        let env = env_of(vars);
        for r in jobs::run_jobs(vec![job(), job(), job()], &env) {
            assert!(r.unwrap().status.success(), "two jobs ran at once under {:?}", vars);
        }
    }
}

/// The first compile runs on the script's own slot and every other one on a
/// token of its own: three jobs that each wait for the other two to start
/// all run at once on two tokens, and both tokens go back, none more.
#[cfg(unix)]
#[test]
fn extra_compiles_take_tokens_and_give_them_back() {
    let dir = scratch("tokens");
    let (mut handle, makeflags) = fifo_jobserver(&dir, 2);
    let job = |i: usize| {
        let mut command = Command::new("sh");
        let wait = "touch \"$1/started$2\"; n=0; while [ $(ls \"$1\" | grep -c started) -lt 3 ]; do \
                    n=$((n+1)); [ $n -gt 100 ] && exit 1; sleep 0.05; done";
        command.arg("-c").arg(wait).arg("sh").arg(&dir).arg(i.to_string());
        command
    };
    let vars = [("CARGO_MAKEFLAGS", makeflags.as_str()), ("NUM_JOBS", "3")];
    let results = jobs::run_jobs(vec![job(0), job(1), job(2)], &env_of(&vars));
    for r in results {
        assert!(r.unwrap().status.success(), "the three jobs did not run at once");
    }
    assert_eq!(free_tokens(&mut handle), 2);

    // More compiles than tokens: the slots pass from one compile to the next,
    // the outputs keep the commands' order, and the token comes back.
    let (mut handle, makeflags) = fifo_jobserver(&scratch("tokens-order"), 1);
    let echo = |i: usize| {
        let mut command = Command::new("sh");
        command.arg("-c").arg(format!("sleep 0.0{}; echo {}", 5 - i, i));
        command
    };
    let vars = [("CARGO_MAKEFLAGS", makeflags.as_str()), ("NUM_JOBS", "2")];
    let outputs: Vec<String> = jobs::run_jobs((0..5).map(echo).collect(), &env_of(&vars))
        .into_iter()
        .map(|r| String::from_utf8(r.unwrap().stdout).unwrap())
        .collect();
    assert_eq!(outputs, ["0\n", "1\n", "2\n", "3\n", "4\n"]);
    assert_eq!(free_tokens(&mut handle), 1);
}

/// The derive's one unit compiles on the job slot cargo gave the build
/// script and leaves the jobserver alone: nothing written to it (a fifo's
/// mtime moves on every write), nothing taken (its token is still there).
#[cfg(all(target_os = "linux", target_arch = "x86_64"))]
#[test]
fn one_unit_never_touches_the_jobserver() {
    let dir = scratch("one-unit");
    let (mut handle, makeflags) = fifo_jobserver(&dir, 1);
    let stamp = || fs::metadata(dir.join("jobserver")).unwrap().modified().unwrap();
    let before = stamp();
    std::thread::sleep(std::time::Duration::from_millis(50));
    let source = dir.join("unit.cpp");
    fs::write(&source, "extern \"C\" int quillet_probe() { return 1; }\n").unwrap();
    let vars = [("TARGET", LINUX), ("HOST", LINUX), ("CARGO_MAKEFLAGS", makeflags.as_str()), ("NUM_JOBS", "8")];
    let lib = cxx::Library {
        name: "probe",
        sources: &[source],
        include_dirs: &[],
        lang: LANG,
        opt_level: "0",
        out_dir: &dir,
    };
    cxx::build(&lib, &env_of(&vars)).expect("the one unit builds");
    assert!(dir.join("libprobe.a").is_file());
    assert_eq!(stamp(), before, "the jobserver was written to");
    assert_eq!(free_tokens(&mut handle), 1);
}

/// The tool's build: the library's sources dealt to two units, the hot one
/// in a third at its own level, all three in the archive.
#[cfg(all(target_os = "linux", target_arch = "x86_64"))]
#[test]
fn several_units_and_a_hot_group() {
    let dir = scratch("units");
    let mut sources = Vec::new();
    for name in ["a", "b", "c", "hot"] {
        let source = dir.join(format!("{}.cpp", name));
        fs::write(&source, format!("extern \"C\" int quillet_probe_{}() {{ return 1; }}\n", name)).unwrap();
        sources.push(source);
    }
    let hot = jobs::Hot { sources: vec![sources.pop().unwrap()], opt_level: "1", max_units: 1 };
    let vars = [("TARGET", LINUX), ("HOST", LINUX), ("NUM_JOBS", "4")];
    let lib = cxx::Library { name: "probe", sources: &sources, include_dirs: &[], lang: LANG, opt_level: "0", out_dir: &dir };
    jobs::build(&lib, 2, &hot, &env_of(&vars)).expect("the units build");
    let unit = |i: usize| fs::read_to_string(dir.join(format!("probe_{}.cpp", i))).unwrap();
    let include = |name: &str| format!("#include \"{}\"\n", dir.join(name).display());
    assert_eq!(unit(0), include("a.cpp") + &include("c.cpp"));
    assert_eq!(unit(1), include("b.cpp"));
    assert_eq!(unit(2), include("hot.cpp"));
    let symbols = Command::new("nm").arg(dir.join("libprobe.a")).output().unwrap();
    let symbols = String::from_utf8_lossy(&symbols.stdout);
    for name in ["a", "b", "c", "hot"] {
        assert!(symbols.contains(&format!("quillet_probe_{}", name)), "{}", symbols);
    }
}

/// A Visual Studio and a Windows SDK laid out as the installer does, with a
/// vswhere.exe that answers only the query `cc` makes.
#[cfg(unix)]
fn fake_visual_studio(root: &Path, hosts: &[&str]) -> PathBuf {
    use std::os::unix::fs::PermissionsExt;
    let install = root.join("VS2022");
    let installer = root.join("Microsoft Visual Studio").join("Installer");
    fs::create_dir_all(&installer).unwrap();
    let vswhere = installer.join("vswhere.exe");
    let script = format!(
        "#!/bin/sh\n[ \"$*\" = \"-latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -format text -nologo\" ] || exit 1\n\
         echo 'instanceId: 1234'\necho 'installationName: VisualStudio/17.8.3'\necho 'installationPath: {}'\necho 'installationVersion: 17.8.34330.188'\n",
        install.display()
    );
    fs::write(&vswhere, script).unwrap();
    fs::set_permissions(&vswhere, fs::Permissions::from_mode(0o755)).unwrap();
    let build = install.join("VC").join("Auxiliary").join("Build");
    fs::create_dir_all(&build).unwrap();
    fs::write(build.join("Microsoft.VCToolsVersion.default.txt"), "14.38.33130\r\n").unwrap();
    let msvc = install.join("VC").join("Tools").join("MSVC").join("14.38.33130");
    for host in hosts {
        let bin = msvc.join("bin").join(host).join("x64");
        fs::create_dir_all(&bin).unwrap();
        fs::write(bin.join("cl.exe"), "").unwrap();
        fs::write(bin.join("lib.exe"), "").unwrap();
    }
    let kits = root.join("Windows Kits").join("10").join("Lib");
    for (version, has_ucrt) in [("10.0.19041.0", true), ("10.0.22621.0", true), ("10.0.99999.0", false)] {
        fs::create_dir_all(kits.join(version).join(if has_ucrt { "ucrt" } else { "um" })).unwrap();
    }
    msvc
}

#[cfg(unix)]
#[test]
fn visual_studio_found_through_vswhere() {
    let root = scratch("vs");
    let msvc = fake_visual_studio(&root, &["HostX64", "HostX86"]);
    let kits = root.join("Windows Kits").join("10");
    let found = cxx::msvc::find_msvc(&root, MSVC, "x86_64", None).expect("the fake Visual Studio");
    let bin = msvc.join("bin").join("HostX64").join("x64");
    assert_eq!((found.cl.clone(), found.lib.clone()), (bin.join("cl.exe"), bin.join("lib.exe")));
    // The newest SDK that has the C runtime, not merely the newest.
    let sdk_include = kits.join("Include").join("10.0.22621.0");
    for dir in [msvc.join("include"), sdk_include.join("ucrt"), sdk_include.join("um"), sdk_include.join("shared")] {
        assert!(found.include.contains(&dir), "{} not in {:?}", dir.display(), found.include);
    }
    let sdk_lib = kits.join("Lib").join("10.0.22621.0");
    for dir in [msvc.join("lib").join("x64"), sdk_lib.join("ucrt").join("x64"), sdk_lib.join("um").join("x64")] {
        assert!(found.libs.contains(&dir), "{} not in {:?}", dir.display(), found.libs);
    }
    assert_eq!(found.path[0], bin);

    // INCLUDE and LIB go ahead of what the environment has.
    let env = env_of(&[("INCLUDE", "/mine")]);
    let vars = cxx::msvc::msvc_env(&env, &found);
    let include = vars.iter().find(|(k, _)| k == "INCLUDE").unwrap().1.clone();
    let dirs: Vec<PathBuf> = std::env::split_paths(&include).collect();
    assert_eq!((dirs[0].clone(), dirs.last().cloned()), (msvc.join("include"), Some(PathBuf::from("/mine"))));

    // The SDK that a Developer Command Prompt names wins.
    let named = cxx::msvc::find_msvc(&root, MSVC, "x86_64", Some((PathBuf::from("/sdk"), "10.0.1.0".to_string()))).unwrap();
    assert!(named.include.contains(&Path::new("/sdk/Include/10.0.1.0/ucrt").to_path_buf()));

    // An arm64 machine without native tools runs the x86-hosted ones.
    let arm = cxx::msvc::find_msvc(&root, MSVC, "aarch64", None).unwrap();
    assert_eq!(arm.cl, msvc.join("bin").join("HostX86").join("x64").join("cl.exe"));
}

/// cl.exe and lib.exe come from vswhere only when the environment has none.
#[cfg(all(unix, target_arch = "x86_64"))]
#[test]
fn visual_studio_used_when_cl_is_not_on_path() {
    let root = scratch("vs-choice");
    let msvc = fake_visual_studio(&root, &["HostX64"]);
    let cl = msvc.join("bin").join("HostX64").join("x64").join("cl.exe");
    let on_path = scratch("vs-choice-path");
    fs::write(on_path.join("cl.exe"), "").unwrap();
    let (root, on_path) = (root.display().to_string(), on_path.display().to_string());
    let parse = |value: &str| cxx::parse_tool(&found("CXX", value), &|_| false, None).unwrap();
    #[rustfmt::skip]
    let cases: &[(cxx::Tool, &[(&str, &str)], Option<&Path>, bool)] = &[
        // tool, environment, program it becomes (None: unchanged), INCLUDE set from Visual Studio
        (cxx::default_tool(MSVC, None), &[("ProgramFiles(x86)", &root), ("PATH", "")], Some(&cl), true),
        (cxx::default_tool(MSVC, None), &[("ProgramFiles(x86)", &root), ("PATH", &on_path)], None, false),
        (cxx::default_tool(MSVC, None), &[("ProgramFiles", &root)], Some(&cl), true),
        (parse("cl.exe"), &[("ProgramFiles(x86)", &root)], None, false),
        (parse("clang-cl"), &[("ProgramFiles(x86)", &root)], None, true),
        (parse("clang-cl"), &[("ProgramFiles(x86)", &root), ("VCINSTALLDIR", "x"), ("INCLUDE", "y")], None, false),
        (parse("clang++"), &[("ProgramFiles(x86)", &root)], None, false),
    ];
    for (tool, vars, program, with_env) in cases {
        let env = env_of(vars);
        let (mut chosen, mut archiver) = (tool.clone(), None);
        cxx::msvc::find_visual_studio(&env, MSVC, &mut chosen, &mut archiver);
        let expected = program.map_or(tool.program.clone(), |p| p.display().to_string());
        assert_eq!(chosen.program, expected, "{} under {:?}", tool.program, vars);
        assert_eq!(chosen.env.iter().any(|(k, _)| k == "INCLUDE"), *with_env, "{} under {:?}", tool.program, vars);
        assert_eq!(archiver.is_some(), *with_env, "{} under {:?}", tool.program, vars);
    }
}

#[cfg(unix)]
#[test]
fn visual_studio_absent_or_incomplete() {
    // No installer at all.
    assert_eq!(cxx::msvc::find_msvc(&scratch("no-vs"), MSVC, "x86_64", None), None);
    // vswhere asked for tools it does not have (it answers only for x86.x64).
    let root = scratch("vs-arm");
    fake_visual_studio(&root, &["HostX64"]);
    assert_eq!(cxx::msvc::find_msvc(&root, "aarch64-pc-windows-msvc", "x86_64", None), None);
    // An installation without the compiler for this host.
    let root = scratch("vs-no-host");
    fake_visual_studio(&root, &["HostX86"]);
    assert_eq!(cxx::msvc::find_msvc(&root, MSVC, "x86_64", None), None);
    // No Windows SDK: cl.exe would find no C headers.
    let root = scratch("vs-no-sdk");
    fake_visual_studio(&root, &["HostX64"]);
    fs::remove_dir_all(root.join("Windows Kits")).unwrap();
    assert_eq!(cxx::msvc::find_msvc(&root, MSVC, "x86_64", None), None);
}

#[test]
fn elf_machine_of_an_object() {
    let elf = |class_data: u8, machine: [u8; 2]| {
        let mut header = vec![0x7f, b'E', b'L', b'F', 2, class_data];
        header.resize(18, 0);
        header.extend_from_slice(&machine);
        header.resize(64, 0);
        header
    };
    assert_eq!(cxx::elf_machine(&elf(1, [62, 0])), Some(62));
    assert_eq!(cxx::elf_machine(&elf(2, [0, 22])), Some(22));
    assert_eq!(cxx::elf_machine(&elf(1, [183, 0])), cxx::elf_machine_of("aarch64"));
    // COFF (MSVC, MinGW), Mach-O, a truncated file: nothing to check.
    assert_eq!(cxx::elf_machine(&[0x64, 0x86, 0, 0]), None);
    assert_eq!(cxx::elf_machine(&[0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1]), None);
    assert_eq!(cxx::elf_machine(&elf(1, [62, 0])[..10]), None);
}

// The build script's own small searches read as the standard library's do
// (`has` with ASCII case aside).
#[test]
fn searches_and_splits_as_std_reads_them() {
    let texts = ["", "x86_64-pc-windows-msvc", "clang-cl", "CLANG-CL.EXE", "Clang", "cl", "msvc", "msv", "a/b", "a\\b", "ümsvc", "msvcmsvc"];
    let parts = ["", "msvc", "windows", "clang-cl", "clang", "cl", "/", "\\", "ü"];
    for text in texts {
        for part in parts {
            assert_eq!(cxx::has(text, part), text.to_ascii_lowercase().contains(part), "{:?} in {:?}", part, text);
        }
    }
    let spaced = ["", " ", "g++", "  ccache  g++ -m32 ", "\tg++\n-O1\r\n", "a\u{a0}b\u{3000}c\u{2028}", "\u{85}ü \u{1680}x", "-I/my dir"];
    for text in spaced {
        assert_eq!(cxx::trim(text), text.trim(), "{:?}", text);
        let mut words = Vec::new();
        let mut at = 0;
        while let Some(word) = cxx::next_word(text, &mut at) {
            words.push(word);
        }
        assert_eq!(words, text.split_whitespace().collect::<Vec<_>>(), "{:?}", text);
    }
}
