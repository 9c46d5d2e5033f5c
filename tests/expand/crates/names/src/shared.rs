const SHARED: u8 = 7;
