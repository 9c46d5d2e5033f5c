pub struct Both;
