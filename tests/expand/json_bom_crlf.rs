// args: --message-format=json
// JSON byte offsets count the byte order mark and each CR, as rustc does.
use quillet::Display;

/// Line ends {0}
#[derive(Display)]
struct Crlf(u8);

#[derive(Display)]
union U { a: u8 }
