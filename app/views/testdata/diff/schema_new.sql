-- users of the shop
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
++ email TEXT
);
-- orders
CREATE TABLE orders (id INTEGER PRIMARY KEY);
