//! `cargo quillet`: the arguments go to the C++ tool, whose status is the
//! exit status.

#[cfg(not(unix))]
compile_error!("cargo-quillet runs on Unix-like systems for now: its C++ starts cargo through POSIX calls");

use std::ffi::CString;
use std::os::raw::{c_char, c_int};
use std::os::unix::ffi::OsStringExt;

extern "C" {
    fn quillet_cargo_main(argc: c_int, argv: *const *const c_char, version: *const c_char) -> c_int;
}

fn main() {
    // An argument holding a NUL byte cannot reach C; the OS never passes one.
    let args: Vec<CString> = std::env::args_os().filter_map(|a| CString::new(a.into_vec()).ok()).collect();
    let argv: Vec<*const c_char> = args.iter().map(|a| a.as_ptr()).collect();
    let version = CString::new(env!("CARGO_PKG_VERSION")).unwrap();
    // SAFETY: argv holds `argc` valid C strings that outlive the call; the
    // entry catches every C++ exception.
    let status = unsafe { quillet_cargo_main(argv.len() as c_int, argv.as_ptr(), version.as_ptr()) };
    std::process::exit(status);
}
