//! Visual Studio, found as `cc` finds it when cl.exe is not on PATH: only a
//! Windows host can run vswhere.exe and the tools it names, so only a Windows
//! host compiles this file into the build script (`native/cxx.rs` includes it
//! under `cfg(windows)`). The tests include it on every host, with a fake
//! installation.

use super::{Env, Family, Tool};
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

/// What a Visual Studio installation provides for one target.
#[derive(Clone, Debug, PartialEq)]
pub struct MsvcTools {
    pub cl: PathBuf,
    pub lib: PathBuf,
    pub include: Vec<PathBuf>,
    pub libs: Vec<PathBuf>,
    pub path: Vec<PathBuf>,
}

/// Visual Studio's name for a Rust architecture.
fn vs_arch(arch: &str) -> Option<&'static str> {
    match arch {
        "x86_64" => Some("x64"),
        "i586" | "i686" => Some("x86"),
        "aarch64" => Some("arm64"),
        "arm" | "thumbv7a" => Some("arm"),
        _ => None,
    }
}

/// Asks `<program_files>\Microsoft Visual Studio\Installer\vswhere.exe` for
/// the latest installation with the C++ tools for `target`, then lays out
/// its compiler, archiver, headers and libraries, and those of the Windows
/// SDK (`sdk`: root and version, else the newest under `<program_files>\Windows Kits\10`).
/// `host_arch` is the Rust name of the machine's architecture.
pub fn find_msvc(program_files: &Path, target: &str, host_arch: &str, sdk: Option<(PathBuf, String)>) -> Option<MsvcTools> {
    let arch = target.split('-').next()?;
    let tools_component = match arch {
        "i586" | "i686" | "x86_64" => "x86.x64",
        "arm" | "thumbv7a" => "ARM",
        "aarch64" => "ARM64",
        _ => return None,
    };
    let vswhere = program_files.join("Microsoft Visual Studio").join("Installer").join("vswhere.exe");
    if !vswhere.is_file() {
        return None;
    }
    let requires = format!("Microsoft.VisualStudio.Component.VC.Tools.{}", tools_component);
    let output = Command::new(&vswhere)
        .args(["-latest", "-products", "*", "-requires", &requires, "-format", "text", "-nologo"])
        .stderr(Stdio::null())
        .output()
        .ok()?;
    let text = String::from_utf8_lossy(&output.stdout);
    let install = PathBuf::from(
        text.lines().find_map(|l| l.strip_prefix("installationPath: ")).map(str::trim).filter(|p| !p.is_empty())?,
    );

    let version_file = install.join("VC").join("Auxiliary").join("Build").join("Microsoft.VCToolsVersion.default.txt");
    let version = fs::read_to_string(version_file).ok()?;
    let msvc = install.join("VC").join("Tools").join("MSVC").join(version.trim());
    let target_dir = vs_arch(arch)?;
    let host = vs_arch(host_arch)?;
    // The compiler for the target, run natively; an arm64 machine without a
    // native toolset runs the x86 one under emulation, as `cc` does.
    let mut hosts = vec![host];
    if host == "arm64" {
        hosts.push("x86");
    }
    let (bin, host_bin) = hosts.iter().find_map(|h| {
        let host_dir = msvc.join("bin").join(format!("Host{}", h.to_ascii_uppercase()));
        let bin = host_dir.join(target_dir);
        if bin.join("cl.exe").is_file() {
            Some((bin, host_dir.join(h)))
        } else {
            None
        }
    })?;
    let mut tools = MsvcTools {
        cl: bin.join("cl.exe"),
        lib: bin.join("lib.exe"),
        include: vec![msvc.join("include")],
        libs: vec![msvc.join("lib").join(target_dir)],
        path: vec![bin.clone(), host_bin],
    };

    // The C runtime headers (ucrt) and the Windows headers live in the SDK.
    let (root, version) = sdk.or_else(|| newest_sdk(&program_files.join("Windows Kits").join("10")))?;
    let include = root.join("Include").join(&version);
    for part in ["ucrt", "um", "shared", "winrt", "cppwinrt"] {
        tools.include.push(include.join(part));
    }
    let lib = root.join("Lib").join(&version);
    for part in ["ucrt", "um"] {
        tools.libs.push(lib.join(part).join(target_dir));
    }
    tools.path.push(root.join("bin").join(&version).join(host));
    Some(tools)
}

/// The highest `10.*` version under `<root>\Lib` that has the C runtime.
fn newest_sdk(root: &Path) -> Option<(PathBuf, String)> {
    let mut versions: Vec<(Vec<u32>, String)> = fs::read_dir(root.join("Lib"))
        .ok()?
        .flatten()
        .filter_map(|e| e.file_name().into_string().ok())
        .filter(|v| v.starts_with("10.") && root.join("Lib").join(v).join("ucrt").is_dir())
        .map(|v| (v.split('.').map(|n| n.parse().unwrap_or(0)).collect(), v))
        .collect();
    versions.sort();
    versions.pop().map(|(_, v)| (root.to_path_buf(), v))
}

/// INCLUDE, LIB and PATH for tools of `found`, ahead of what is already set.
pub fn msvc_env(env: Env, found: &MsvcTools) -> Vec<(String, OsString)> {
    let join = |name: &str, dirs: &[PathBuf]| {
        let prev = env(name).map(OsString::from).unwrap_or_default();
        let all: Vec<PathBuf> = dirs.iter().cloned().chain(std::env::split_paths(&prev)).collect();
        (name.to_string(), std::env::join_paths(all).unwrap_or_default())
    };
    vec![join("INCLUDE", &found.include), join("LIB", &found.libs), join("PATH", &found.path)]
}

/// On an MSVC target, a cl-style compiler that is not on PATH comes from the
/// Visual Studio that vswhere reports, with its INCLUDE, LIB and PATH; so
/// does lib.exe (`archiver`). clang-cl outside a Developer Command Prompt
/// takes that installation's headers and libraries.
pub fn find_visual_studio(
    env: Env,
    target: &str,
    tool: &mut Tool,
    archiver: &mut Option<(PathBuf, Vec<(String, OsString)>)>,
) {
    let configured = env("VCINSTALLDIR").is_some() && env("INCLUDE").is_some();
    let cl_default = tool.origin == "the default";
    let wants_vs = match tool.family {
        Family::Msvc { clang_cl: false } => cl_default && super::on_path(env("PATH").as_deref(), "cl.exe").is_none(),
        // clang-cl needs the headers and libraries of an installation too.
        Family::Msvc { clang_cl: true } => !configured,
        _ => false,
    };
    if !wants_vs {
        return;
    }
    let program_files = match env("ProgramFiles(x86)").or_else(|| env("ProgramFiles")) {
        Some(p) => PathBuf::from(p),
        None => return,
    };
    let sdk = match (env("WindowsSdkDir"), env("WindowsSDKVersion")) {
        (Some(root), Some(version)) => Some((PathBuf::from(root), version.trim_end_matches('\\').to_string())),
        _ => None,
    };
    if let Some(found) = find_msvc(&program_files, target, std::env::consts::ARCH, sdk) {
        let vars = msvc_env(env, &found);
        if cl_default {
            tool.program = found.cl.display().to_string();
        }
        tool.env = vars.clone();
        *archiver = Some((found.lib, vars));
    }
}

