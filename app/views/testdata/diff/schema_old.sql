-- users of the shop
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
-- legacy column, kept for the import
  legacy TEXT,
  name TEXT NOT NULL
);
-- orders
CREATE TABLE orders (id INTEGER PRIMARY KEY);
