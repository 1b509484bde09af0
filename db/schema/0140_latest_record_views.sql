-- One row per key of each multi-record set: its latest record, for queries
-- that count or list persons and organizations once each.
--
-- "Latest" is the record with the greatest date text in the set's defining
-- date item (A02 appointment A0243, A06 qualification A0604, A08 graduation
-- A0807, A14 approval A1407A, A98 start of the post A9801, C06 start of the
-- appraisal C0601, D05 date D0507). Texts that are not dates ("<无>", empty,
-- NULL) rank below every date; among equal dates the record entered last
-- (greatest ROW_ID) wins.

CREATE VIEW VWA02 AS
  SELECT DISTINCT ON (A0000) * FROM A02
   ORDER BY A0000, CASE WHEN A0243 ~ '^[0-9]' THEN A0243 ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWA06 AS
  SELECT DISTINCT ON (A0000) * FROM A06
   ORDER BY A0000, CASE WHEN A0604 ~ '^[0-9]' THEN A0604 ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWA08 AS
  SELECT DISTINCT ON (A0000) * FROM A08
   ORDER BY A0000, CASE WHEN A0807 ~ '^[0-9]' THEN A0807 ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWA14 AS
  SELECT DISTINCT ON (A0000) * FROM A14
   ORDER BY A0000, CASE WHEN A1407A ~ '^[0-9]' THEN A1407A ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWA98 AS
  SELECT DISTINCT ON (A0000) * FROM A98
   ORDER BY A0000, CASE WHEN A9801 ~ '^[0-9]' THEN A9801 ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWC06 AS
  SELECT DISTINCT ON (A0000) * FROM C06
   ORDER BY A0000, CASE WHEN C0601 ~ '^[0-9]' THEN C0601 ELSE '' END DESC, ROW_ID DESC;

CREATE VIEW VWD05 AS
  SELECT DISTINCT ON (D0107) * FROM D05
   ORDER BY D0107, CASE WHEN D0507 ~ '^[0-9]' THEN D0507 ELSE '' END DESC, ROW_ID DESC;
