-- Stored procedures of organization and person records, called with CALL.
--
-- The organization code D0107 is hierarchical: a child's code is its parent's
-- code, "." and a three-character section. The subtree of a code is the code
-- itself and every code that begins with the code followed by "."; a bare
-- prefix is never enough ("001.002" does not own "001.0021").
--
-- Every procedure runs in the caller's transaction and commits nothing: an
-- error raised anywhere undoes all it did. Table and column names come only
-- from the metadata (OS_TABLE, OS_FIELD, OS_LOOKUP, SYS_ORGCODE_REFERENCE),
-- pass VARNEL_IDENT and enter statements through format('%I'); every value is
-- a parameter (EXECUTE ... USING).

-- Columns outside the information sets that hold organization codes and are
-- re-coded with them. A table that does not exist (yet) is skipped, so the
-- subsystems that create these tables need not touch this list.
CREATE TABLE SYS_ORGCODE_REFERENCE (
  TABLENAME varchar(64)  NOT NULL,
  FIELDNAME varchar(64)  NOT NULL,
  REMARKS   varchar(255) DEFAULT '',
  PRIMARY KEY (TABLENAME, FIELDNAME)
);

INSERT INTO SYS_ORGCODE_REFERENCE (TABLENAME, FIELDNAME, REMARKS) VALUES
('SYS_OPERATE',              'PARTYORGID', '用户所在党组织'),
('RPTADDRESSLIST',           'UNITID',     ''),
('RPTCOMBINEFETCH',          'UNITID',     ''),
('RPTCOMBINEFETCHCONDITION', 'UNITID',     ''),
('RPTSETREPORTCOVER',        'UNITID',     ''),
('RPTSINGLETMP',             'UNITID',     ''),
('RPTSINGLETMPCONDITION',    'UNITID',     ''),
('RPTREPORT',                'ORGID',      ''),
('RPTREPORTREMARK',          'ORGID',      ''),
('RPTCHECKRESULT',           'ORGID',      ''),
('T_RPT_DURATION',           'ORGID',      ''),
('T_SYS_UNITRANGE',          'UNITID',     ''),
('T_SYS_UNITRANGE',          'UNITRANGE',  ''),
('T_SYS_PARTYRANGE',         'UNITID',     ''),
('T_SYS_PARTYRANGE',         'PARTYRANGE', ''),
('T_SYS_USERPARM',           'PVAL',       '');

-- A metadata name as a lower-case identifier, or an error: an upper-case
-- letter, then letters, digits or "_", at most 30 characters.
CREATE FUNCTION VARNEL_IDENT(name text) RETURNS text
  LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF name IS NULL OR upper(trim(name)) !~ '^[A-Z][A-Z0-9_]{0,29}$' THEN
    RAISE EXCEPTION '名称“%”不是有效的数据库对象名。', name USING ERRCODE = '42602';
  END IF;
  RETURN lower(trim(name));
END $$;

-- Whether a table of the public schema has the column (views do not count).
CREATE FUNCTION VARNEL_COLUMN_EXISTS(tablename text, fieldname text) RETURNS boolean
  LANGUAGE sql STABLE AS $$
  SELECT EXISTS (SELECT 1
                   FROM information_schema.columns c
                   JOIN information_schema.tables t
                     ON t.table_schema = c.table_schema AND t.table_name = c.table_name
                  WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE'
                    AND c.table_name = lower(tablename) AND c.column_name = lower(fieldname))
$$;

-- Re-codes one column: every value in the subtree of oldid gets newid in
-- front of its remainder. Returns the number of rows changed.
CREATE FUNCTION VARNEL_RECODE_COLUMN(tablename text, fieldname text, oldid text, newid text) RETURNS bigint
  LANGUAGE plpgsql AS $$
DECLARE
  t text := VARNEL_IDENT(tablename);
  f text := VARNEL_IDENT(fieldname);
  n bigint;
BEGIN
  EXECUTE format('UPDATE %I SET %I = $2 || substr(%I, $3) WHERE %I = $1 OR %I LIKE $4',
                 t, f, f, f, f)
    USING oldid, newid, length(oldid) + 1, VARNEL_LIKE_TEXT(oldid) || '.%';
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A text matched literally by LIKE (default escape "\").
CREATE FUNCTION VARNEL_LIKE_TEXT(t text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$
  SELECT replace(replace(replace(t, '\', '\\'), '%', '\%'), '_', '\_')
$$;

-- Whether the main set (D01, A01 or B01) holds a row whose key lies in the
-- subtree of the code (itself, or below it).
CREATE FUNCTION VARNEL_SUBTREE_TAKEN(mainset text, keyfield text, code text) RETURNS boolean
  LANGUAGE plpgsql STABLE AS $$
DECLARE
  found boolean;
BEGIN
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1 OR %I LIKE $2)',
                 VARNEL_IDENT(mainset), VARNEL_IDENT(keyfield), VARNEL_IDENT(keyfield))
    INTO found USING code, VARNEL_LIKE_TEXT(code) || '.%';
  RETURN found;
END $$;

-- Changes a key: an organization code (D0107) with its whole subtree, a unit
-- code (B0111) with its subtree, or a person key (A0000). Every column that
-- holds such a key is changed: the items whose code table is the key's set
-- (OS_LOOKUP.FROMFIELD = the key, e.g. A0160, D0127, C0301), the key item of
-- every set that carries it (OS_FIELD), and, for organization codes, the
-- columns listed in SYS_ORGCODE_REFERENCE. A person's name and identity number
-- (unit: name) are set from _as_name and _as_code when these are given.
-- Refuses an unknown key, an empty or unchanged code, a record that does not
-- exist, a new code whose subtree is taken, and a new code inside the old
-- subtree.
CREATE PROCEDURE PRO_MODIFYORGCODE(_as_key varchar, _as_oldid varchar, _as_newid varchar,
                                   _as_name varchar, _as_code varchar)
  LANGUAGE plpgsql AS $$
DECLARE
  keyfield text := upper(trim(coalesce(_as_key, '')));
  oldid    text := trim(coalesce(_as_oldid, ''));
  newid    text := trim(coalesce(_as_newid, ''));
  mainset  text;
  exists_old boolean;
  r record;
BEGIN
  mainset := CASE keyfield WHEN 'D0107' THEN 'D01' WHEN 'A0000' THEN 'A01' WHEN 'B0111' THEN 'B01' END;
  IF mainset IS NULL THEN
    RAISE EXCEPTION 'PRO_MODIFYORGCODE: 不能修改“%”的代码。', _as_key USING ERRCODE = '22023';
  END IF;
  IF oldid = '' OR newid = '' THEN
    RAISE EXCEPTION 'PRO_MODIFYORGCODE: 原代码和新代码都不能为空。' USING ERRCODE = '22023';
  END IF;
  IF newid = oldid THEN
    RETURN;
  END IF;
  IF newid LIKE VARNEL_LIKE_TEXT(oldid) || '.%' THEN
    RAISE EXCEPTION 'PRO_MODIFYORGCODE: 新代码“%”在原代码“%”之下。', newid, oldid USING ERRCODE = '22023';
  END IF;
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1)', VARNEL_IDENT(mainset), VARNEL_IDENT(keyfield))
    INTO exists_old USING oldid;
  IF NOT exists_old THEN
    RAISE EXCEPTION 'PRO_MODIFYORGCODE: 代码“%”不存在。', oldid USING ERRCODE = 'P0002';
  END IF;
  IF VARNEL_SUBTREE_TAKEN(mainset, keyfield, newid) THEN
    RAISE EXCEPTION 'PRO_MODIFYORGCODE: 代码“%”已经使用。', newid USING ERRCODE = '23505';
  END IF;

  FOR r IN
    SELECT DISTINCT upper(trim(c.TABLENAME)) AS TABLENAME, upper(trim(c.FIELDNAME)) AS FIELDNAME
      FROM (SELECT SOURCETABLE AS TABLENAME, SOURCEFIELD AS FIELDNAME
              FROM OS_LOOKUP
             WHERE upper(trim(FROMFIELD)) = keyfield AND SOURCEFIELD IS NOT NULL
            UNION ALL
            SELECT TABLENAME, FIELDNAME
              FROM OS_FIELD
             WHERE upper(trim(FIELDNAME)) = keyfield AND coalesce(COMPUTESQL, '') = ''
            UNION ALL
            SELECT TABLENAME, FIELDNAME
              FROM SYS_ORGCODE_REFERENCE
             WHERE keyfield = 'D0107') c
     ORDER BY 1, 2
  LOOP
    IF VARNEL_COLUMN_EXISTS(VARNEL_IDENT(r.TABLENAME), VARNEL_IDENT(r.FIELDNAME)) THEN
      PERFORM VARNEL_RECODE_COLUMN(r.TABLENAME, r.FIELDNAME, oldid, newid);
    END IF;
  END LOOP;

  IF keyfield = 'A0000' THEN
    IF coalesce(_as_name, '') <> '' THEN
      UPDATE A01 SET A0101 = _as_name WHERE A0000 = newid;
    END IF;
    IF coalesce(_as_code, '') <> '' THEN
      UPDATE A01 SET A0184 = _as_code WHERE A0000 = newid;
    END IF;
  ELSIF keyfield = 'B0111' AND coalesce(_as_name, '') <> '' THEN
    UPDATE B01 SET B0101A = _as_name WHERE B0111 = newid;
  END IF;
END $$;

-- The key item and the information-set kinds (OS_TABLE.BUSINESSTYPE) of a
-- business as the record windows name it.
CREATE FUNCTION VARNEL_BUSINESS_KEY(business text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE upper(trim(business))
           WHEN 'PARTYORG' THEN 'D0107'
           WHEN 'PARTYMEMBER' THEN 'A0000'
           WHEN 'APPLYPARTYMEMBER' THEN 'A0000'
         END
$$;

-- Deletes every row of one organization (_as_type "PARTYORG") or person
-- ("PARTYMEMBER", "APPLYPARTYMEMBER") in every information set keyed by its
-- key. Only the record itself: codes below an organization are not touched.
CREATE PROCEDURE PRO_DELINFO(_as_id varchar, _as_type varchar)
  LANGUAGE plpgsql AS $$
DECLARE
  keyfield text := VARNEL_BUSINESS_KEY(_as_type);
  id       text := trim(coalesce(_as_id, ''));
  r record;
BEGIN
  IF keyfield IS NULL THEN
    RAISE EXCEPTION 'Pro_DelInfo: 未知的业务类型“%”。', _as_type USING ERRCODE = '22023';
  END IF;
  IF id = '' THEN
    RAISE EXCEPTION 'Pro_DelInfo: 要删除的代码不能为空。' USING ERRCODE = '22023';
  END IF;
  FOR r IN
    SELECT DISTINCT upper(trim(t.NAME)) AS TABLENAME
      FROM OS_TABLE t
      JOIN OS_FIELD f ON upper(trim(f.TABLENAME)) = upper(trim(t.NAME))
     WHERE upper(trim(f.FIELDNAME)) = keyfield AND f.ISKEY = 1
       AND t.BUSINESSTYPE IN ('A', 'C', 'D')
     ORDER BY 1
  LOOP
    IF VARNEL_COLUMN_EXISTS(VARNEL_IDENT(r.TABLENAME), keyfield) THEN
      EXECUTE format('DELETE FROM %I WHERE %I = $1', VARNEL_IDENT(r.TABLENAME), VARNEL_IDENT(keyfield))
        USING id;
    END IF;
  END LOOP;
END $$;

-- The dependent rows of a new record: every multi-record set keyed by the
-- key item keeps at least one row per key, so each such set that has no row
-- for the key gets its blank row (the key, and SORTID 1 where the set has
-- one). The record's main row must exist.
CREATE FUNCTION VARNEL_INSERT_BLANK_ROWS(mainset text, keyfield text, id text) RETURNS void
  LANGUAGE plpgsql AS $$
DECLARE
  exists_main boolean;
  has_row boolean;
  r record;
BEGIN
  IF coalesce(id, '') = '' THEN
    RAISE EXCEPTION '新记录的代码不能为空。' USING ERRCODE = '22023';
  END IF;
  EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1)', VARNEL_IDENT(mainset), VARNEL_IDENT(keyfield))
    INTO exists_main USING id;
  IF NOT exists_main THEN
    RAISE EXCEPTION '代码“%”在%中不存在。', id, mainset USING ERRCODE = 'P0002';
  END IF;
  FOR r IN
    SELECT upper(trim(t.NAME)) AS TABLENAME,
           EXISTS (SELECT 1 FROM OS_FIELD s
                    WHERE upper(trim(s.TABLENAME)) = upper(trim(t.NAME)) AND upper(trim(s.FIELDNAME)) = 'SORTID') AS HASSORT
      FROM OS_TABLE t
     WHERE t.ISSINGLERECORD = 0 AND t.BUSINESSTYPE IN ('A', 'C', 'D')
       AND EXISTS (SELECT 1 FROM OS_FIELD f
                    WHERE upper(trim(f.TABLENAME)) = upper(trim(t.NAME))
                      AND upper(trim(f.FIELDNAME)) = keyfield AND f.ISKEY = 1)
     ORDER BY 1
  LOOP
    CONTINUE WHEN NOT VARNEL_COLUMN_EXISTS(VARNEL_IDENT(r.TABLENAME), keyfield);
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE %I = $1)', VARNEL_IDENT(r.TABLENAME), VARNEL_IDENT(keyfield))
      INTO has_row USING id;
    CONTINUE WHEN has_row;
    IF r.HASSORT AND VARNEL_COLUMN_EXISTS(VARNEL_IDENT(r.TABLENAME), 'SORTID') THEN
      EXECUTE format('INSERT INTO %I (%I, sortid) VALUES ($1, 1)', VARNEL_IDENT(r.TABLENAME), VARNEL_IDENT(keyfield))
        USING id;
    ELSE
      EXECUTE format('INSERT INTO %I (%I) VALUES ($1)', VARNEL_IDENT(r.TABLENAME), VARNEL_IDENT(keyfield))
        USING id;
    END IF;
  END LOOP;
END $$;

-- A new organization's dependent rows (see VARNEL_INSERT_BLANK_ROWS).
CREATE PROCEDURE PRO_INSERTORGRECORD(_as_code varchar)
  LANGUAGE plpgsql AS $$
BEGIN
  PERFORM VARNEL_INSERT_BLANK_ROWS('D01', 'D0107', trim(coalesce(_as_code, '')));
END $$;

-- A new person's dependent rows (see VARNEL_INSERT_BLANK_ROWS).
CREATE PROCEDURE PRO_INSERTPERSONRECORD(_as_id varchar)
  LANGUAGE plpgsql AS $$
BEGIN
  PERFORM VARNEL_INSERT_BLANK_ROWS('A01', 'A0000', trim(coalesce(_as_id, '')));
END $$;
