-- The latest record of each key, written so that a list can ask for the
-- latest records of its own rows only: a record is the latest when no record
-- of the same key ranks above it (a greater date text in the defining item,
-- texts that are not dates below every date, and among equal dates the
-- greater ROW_ID). The planner can then look the records of each listed
-- person up by key, instead of ranking every record of the set as the first
-- form of these views ("DISTINCT ON") made it do for every list. Same rows,
-- same columns.

CREATE OR REPLACE VIEW VWA02 AS
  SELECT r.* FROM A02 r
   WHERE NOT EXISTS (
     SELECT 1 FROM A02 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.A0243 ~ '^[0-9]' THEN o.A0243 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.A0243 ~ '^[0-9]' THEN r.A0243 ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWA06 AS
  SELECT r.* FROM A06 r
   WHERE NOT EXISTS (
     SELECT 1 FROM A06 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.A0604 ~ '^[0-9]' THEN o.A0604 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.A0604 ~ '^[0-9]' THEN r.A0604 ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWA08 AS
  SELECT r.* FROM A08 r
   WHERE NOT EXISTS (
     SELECT 1 FROM A08 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.A0807 ~ '^[0-9]' THEN o.A0807 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.A0807 ~ '^[0-9]' THEN r.A0807 ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWA14 AS
  SELECT r.* FROM A14 r
   WHERE NOT EXISTS (
     SELECT 1 FROM A14 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.A1407A ~ '^[0-9]' THEN o.A1407A ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.A1407A ~ '^[0-9]' THEN r.A1407A ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWA98 AS
  SELECT r.* FROM A98 r
   WHERE NOT EXISTS (
     SELECT 1 FROM A98 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.A9801 ~ '^[0-9]' THEN o.A9801 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.A9801 ~ '^[0-9]' THEN r.A9801 ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWC06 AS
  SELECT r.* FROM C06 r
   WHERE NOT EXISTS (
     SELECT 1 FROM C06 o
      WHERE o.A0000 = r.A0000
        AND (CASE WHEN o.C0601 ~ '^[0-9]' THEN o.C0601 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.C0601 ~ '^[0-9]' THEN r.C0601 ELSE '' END, r.ROW_ID));

CREATE OR REPLACE VIEW VWD05 AS
  SELECT r.* FROM D05 r
   WHERE NOT EXISTS (
     SELECT 1 FROM D05 o
      WHERE o.D0107 = r.D0107
        AND (CASE WHEN o.D0507 ~ '^[0-9]' THEN o.D0507 ELSE '' END, o.ROW_ID)
          > (CASE WHEN r.D0507 ~ '^[0-9]' THEN r.D0507 ELSE '' END, r.ROW_ID));
