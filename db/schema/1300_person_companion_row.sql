-- A new person's dependent rows include his flowing-member row (C09): every
-- person has one, as the administration console's integrity check and its
-- repair expect (an empty type, as the repair writes it). Without it a
-- member entered on the member card made the check report a missing row.

CREATE OR REPLACE PROCEDURE PRO_INSERTPERSONRECORD(_as_id varchar)
  LANGUAGE plpgsql AS $$
BEGIN
  PERFORM VARNEL_INSERT_BLANK_ROWS('A01', 'A0000', trim(coalesce(_as_id, '')));
  INSERT INTO C09 (A0000, C0921)
    SELECT trim(_as_id), '' WHERE NOT EXISTS (SELECT 1 FROM C09 WHERE A0000 = trim(_as_id));
END $$;
