-- Objects that let statements written for the former database server run as
-- they stand. Names are upper case in statements; PostgreSQL folds them.

CREATE SCHEMA IF NOT EXISTS SYS_CATALOG;

-- Tables of the public schema with their names upper-cased, as the catalog
-- statements compare them with metadata codes such as 'D01'.
CREATE OR REPLACE VIEW SYS_CATALOG.SYS_CLASS AS
  SELECT upper(c.relname)::varchar(64) AS RELNAME,
         c.relkind::char(1)            AS RELKIND,
         c.oid                         AS OID,
         c.reltuples                   AS RELTUPLES
    FROM pg_catalog.pg_class c
    JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = 'public';

-- The server process number of the current connection, as text, because the
-- claim column it is compared with holds text.
CREATE OR REPLACE FUNCTION SYS_BACKEND_PID() RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_backend_pid()::text $$;

CREATE OR REPLACE FUNCTION ISNULL(a text, b text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT COALESCE(a, b) $$;
CREATE OR REPLACE FUNCTION ISNULL(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT COALESCE(a, b) $$;

CREATE OR REPLACE FUNCTION LCASE(t text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT lower(t) $$;

CREATE OR REPLACE VIEW SYS_STAT_ACTIVITY AS
  SELECT pid::text          AS PROCPID,
         pid::text          AS PID,
         datname            AS DATNAME,
         usename            AS USENAME,
         client_addr::text  AS CLIENT_ADDR,
         backend_start      AS BACKEND_START,
         state              AS STATE,
         query              AS CURRENT_QUERY
    FROM pg_catalog.pg_stat_activity;
