-- list the users
SELECT u.id, COUNT(*) AS total, 'it''s' AS quote
FROM "user table" u
LEFT JOIN orders o ON o.user_id = u.id
WHERE u.active = TRUE AND o.amount > 10.5 /* inline */
GROUP BY u.id
ORDER BY total DESC;
/* a block
   comment */
insert into logs (message) values (:message, ?);
