// not-rustc: the file has a byte order mark and CRLF line ends
use quillet::Display;

/// Line ends {0}
#[derive(Display)]
struct Crlf(u8);

#[derive(Display)]
union U { a: u8 }
