-- Indexes of the searches clerks run over a whole province: a person's or
-- an organization's name by any part of it (trigrams), a person's name
-- initials. The organization subtree conditions ("code = x OR code LIKE
-- 'x.%'") use the plain indexes on A01.A0160, D01.D0107 and D01.D0127: the
-- databases are made with collation C, where a plain index serves a LIKE
-- prefix.
CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE INDEX A01_A0101_TRGM ON A01 USING gin (A0101 gin_trgm_ops);
CREATE INDEX A01_AKKY ON A01 (AKKY);
CREATE INDEX D01_D0101_TRGM ON D01 USING gin (D0101 gin_trgm_ops);
