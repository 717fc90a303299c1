-- A small sample database for trying the program out.
CREATE SCHEMA shop;
CREATE TABLE shop.customer (
    customer_id serial PRIMARY KEY,
    name        varchar(80) NOT NULL,
    kana        varchar(80),
    email       text UNIQUE,
    created_at  timestamp(0) NOT NULL DEFAULT now()
);
COMMENT ON TABLE shop.customer IS '顧客';
CREATE TABLE shop.product (
    product_id  integer PRIMARY KEY,
    name        varchar(120) NOT NULL,
    price       numeric(10,2) NOT NULL CHECK (price >= 0),
    picture     bytea
);
CREATE TABLE shop.orders (
    order_id    bigserial PRIMARY KEY,
    customer_id integer NOT NULL REFERENCES shop.customer,
    ordered_on  date NOT NULL DEFAULT current_date,
    note        text
);
CREATE TABLE shop.order_line (
    order_id    bigint REFERENCES shop.orders ON DELETE CASCADE,
    line_no     smallint,
    product_id  integer NOT NULL REFERENCES shop.product,
    quantity    integer NOT NULL DEFAULT 1,
    PRIMARY KEY (order_id, line_no)
);
CREATE INDEX order_line_product ON shop.order_line (product_id);
CREATE VIEW shop.order_total AS
    SELECT o.order_id, c.name, sum(p.price * l.quantity) AS total
      FROM shop.orders o JOIN shop.customer c USING (customer_id)
      JOIN shop.order_line l USING (order_id) JOIN shop.product p USING (product_id)
     GROUP BY o.order_id, c.name;
CREATE SEQUENCE shop.invoice_no START 1000;
CREATE FUNCTION shop.order_count(p_customer integer) RETURNS bigint
    LANGUAGE sql STABLE AS $$ SELECT count(*) FROM shop.orders WHERE customer_id = p_customer $$;

INSERT INTO shop.customer (name, kana, email)
SELECT '顧客' || i, 'コキャク' || i, 'user' || i || '@example.com' FROM generate_series(1, 200) i;
INSERT INTO shop.product
SELECT i, '商品 ' || i, (i * 37 % 1000) + 0.5 FROM generate_series(1, 50) i;
INSERT INTO shop.orders (customer_id, ordered_on)
SELECT 1 + i % 200, date '2026-01-01' + i % 300 FROM generate_series(1, 1000) i;
INSERT INTO shop.order_line
SELECT o.order_id, l, 1 + (o.order_id * l) % 50, 1 + l FROM shop.orders o, generate_series(1, 3) l;
