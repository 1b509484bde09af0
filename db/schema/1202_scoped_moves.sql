-- What a user logged in as his own role does beyond the rows of his
-- organization subtree: a person who leaves it for an organization he does
-- not see, and the users bound inside an organization whose code he
-- changes. The row rules let him do neither directly; these functions of
-- the owner do exactly that much, each after checking the user of the
-- session (the login role that connected, through SYS_LOGIN_ROLE), his
-- subtree and his right to the function. They are granted to the clerks'
-- group only, name everything with its schema and pin search_path.

-- The user whose login role opened the session, or null.
CREATE FUNCTION varnel_session_user_id() RETURNS integer
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT r.USERID FROM public.SYS_LOGIN_ROLE r WHERE r.ROLENAME = session_user
$$;

-- Whether the code lies in the organization subtree of the user (the
-- system user's is every code), the rule of varnel_code_in_scope.
CREATE FUNCTION varnel_code_in_user_scope(p_user integer, p_code text) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.SYS_OPERATE o
     WHERE o.USERID = p_user
       AND (o.ISSYSTEM = 1
            OR (o.PARTYORGID <> '' AND p_code IS NOT NULL
                AND (p_code = o.PARTYORGID OR left(p_code, length(o.PARTYORGID) + 1) = o.PARTYORGID || '.'))))
$$;

-- Whether one of the functions is available to the user, by the rule the
-- programs build their menus with: shown, switched on, and the system user,
-- a function not bound to rights, or a right of the user or of his role.
CREATE FUNCTION varnel_user_has_function(p_user integer, p_functions integer[]) RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, public
AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.T_FUNCTION f JOIN public.SYS_OPERATE o ON o.USERID = p_user
     WHERE f.ID = ANY (p_functions) AND f.VISIBLE = 1
       AND EXISTS (SELECT 1 FROM public.T_RIGHTS_FUN r
                    WHERE r.FUNID = f.ID AND r.RIGHTS > 0 AND (r.USERID IS NULL OR r.USERID = 0 OR r.USERID = p_user))
       AND (o.ISSYSTEM = 1 OR f.RIGHTVISIBLE <> '1'
            OR EXISTS (SELECT 1 FROM public.SYS_USER_RIGHT u
                        WHERE u.USERID = p_user AND u.RIGHTTYPE = 'FUNCTION' AND u.RIGHTID = f.ID::text)
            OR EXISTS (SELECT 1 FROM public.SYS_ROLE_RIGHT g
                        WHERE g.ROLEID = o.ROLEID AND g.RIGHTTYPE = 'FUNCTION' AND g.RIGHTID = f.ID::text)
            OR EXISTS (SELECT 1 FROM public.SYS_ROLE s WHERE s.ROLEID = o.ROLEID AND s.ISSYSTEM = '1')))
$$;

-- A person of the user's subtree moves to an organization outside it (an
-- inner transfer, or a received person who left for another organization):
-- his organization becomes the destination, and his category the one given
-- (null keeps it). Refused for a session that is no user of the system, a
-- user without a transfer or receiving function, a person outside his
-- subtree and a destination that is no organization code.
CREATE FUNCTION varnel_move_person_out(p_person text, p_destination text, p_category text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public
AS $$
DECLARE
  caller integer := public.varnel_session_user_id();
  present text;
BEGIN
  IF caller IS NULL THEN
    RAISE EXCEPTION '本次连接的账户不是本系统的用户。' USING ERRCODE = '42501';
  END IF;
  -- Transfer out, inner transfer (members, applicants), whole-organization
  -- transfer in, information receiving, restoring a package backup.
  IF NOT public.varnel_user_has_function(caller, ARRAY[23342, 23343, 23641, 23643, 23176, 2463, 24102]) THEN
    RAISE EXCEPTION '用户没有调转人员的权限。' USING ERRCODE = '42501';
  END IF;
  IF p_destination IS NULL OR p_destination !~ '^[0-9A-Z]{3}(\.[0-9A-Z]{3})*$' THEN
    RAISE EXCEPTION '党组织代码“%”无效。', p_destination USING ERRCODE = '22023';
  END IF;
  SELECT a.A0160 INTO present FROM public.A01 a WHERE a.A0000 = p_person;
  IF NOT FOUND OR NOT public.varnel_code_in_user_scope(caller, present) THEN
    RAISE EXCEPTION '人员“%”不在本用户管理的党组织范围内。', p_person USING ERRCODE = '42501';
  END IF;
  UPDATE public.A01 SET A0160 = p_destination, A0159 = coalesce(p_category, A0159) WHERE A0000 = p_person;
END $$;
REVOKE ALL ON FUNCTION varnel_move_person_out(text, text, text) FROM PUBLIC;

-- Which of the persons (of a package being received) are held by an
-- organization outside the user's subtree: their rows there stay as they
-- are, as a user changes no other subtree's persons. Tells no more than
-- that those keys are taken. Refused for a session that is no user and a
-- user without a receiving function.
CREATE FUNCTION varnel_persons_elsewhere(p_persons text[]) RETURNS SETOF text
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, public
AS $$
DECLARE
  caller integer := public.varnel_session_user_id();
BEGIN
  IF caller IS NULL THEN
    RAISE EXCEPTION '本次连接的账户不是本系统的用户。' USING ERRCODE = '42501';
  END IF;
  -- Information receiving, whole-organization transfer in, restoring a
  -- package backup, a member's or applicant's transfer in.
  IF NOT public.varnel_user_has_function(caller, ARRAY[2463, 23176, 24102, 23341, 23642]) THEN
    RAISE EXCEPTION '用户没有接收信息的权限。' USING ERRCODE = '42501';
  END IF;
  RETURN QUERY
    SELECT a.A0000::text FROM public.A01 a JOIN unnest(p_persons) k(person) ON a.A0000 = k.person
     WHERE NOT public.varnel_code_in_user_scope(caller, a.A0160);
END $$;
REVOKE ALL ON FUNCTION varnel_persons_elsewhere(text[]) FROM PUBLIC;

-- The users bound inside an organization whose code was just changed
-- (from p_old to p_new, with its subtree) follow it. Refused for a session
-- that is no user, a user without the function that changes codes, codes
-- outside his subtree, and a change that has not happened (the new code
-- must be an organization, the old one no longer). Returns the number of
-- users changed.
CREATE FUNCTION varnel_recode_user_organizations(p_old text, p_new text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public
AS $$
DECLARE
  caller integer := public.varnel_session_user_id();
  n bigint;
BEGIN
  IF caller IS NULL THEN
    RAISE EXCEPTION '本次连接的账户不是本系统的用户。' USING ERRCODE = '42501';
  END IF;
  -- Changing an organization, inner whole-organization transfer.
  IF NOT public.varnel_user_has_function(caller, ARRAY[23172, 23177]) THEN
    RAISE EXCEPTION '用户没有修改党组织代码的权限。' USING ERRCODE = '42501';
  END IF;
  IF NOT public.varnel_code_in_user_scope(caller, p_old) OR NOT public.varnel_code_in_user_scope(caller, p_new) THEN
    RAISE EXCEPTION '党组织代码“%”或“%”不在本用户管理的党组织范围内。', p_old, p_new USING ERRCODE = '42501';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.D01 d WHERE d.D0107 = p_new)
     OR EXISTS (SELECT 1 FROM public.D01 d WHERE d.D0107 = p_old) THEN
    RAISE EXCEPTION '党组织代码“%”没有改为“%”。', p_old, p_new USING ERRCODE = '22023';
  END IF;
  UPDATE public.SYS_OPERATE o SET PARTYORGID = p_new || substr(o.PARTYORGID, length(p_old) + 1)
   WHERE o.PARTYORGID = p_old OR left(o.PARTYORGID, length(p_old) + 1) = p_old || '.';
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;
REVOKE ALL ON FUNCTION varnel_recode_user_organizations(text, text) FROM PUBLIC;

-- The code change leaves the users' organizations to the function above
-- when the session may not change them itself (a user's own login role);
-- otherwise as before.
CREATE OR REPLACE PROCEDURE PRO_MODIFYORGCODE(_as_key varchar, _as_oldid varchar, _as_newid varchar,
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

  -- In name order: D01 is re-coded before SYS_OPERATE.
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
      IF r.TABLENAME = 'SYS_OPERATE' AND r.FIELDNAME = 'PARTYORGID'
         AND NOT pg_catalog.has_column_privilege('public.sys_operate', 'partyorgid', 'UPDATE') THEN
        PERFORM public.varnel_recode_user_organizations(oldid, newid);
      ELSE
        PERFORM VARNEL_RECODE_COLUMN(r.TABLENAME, r.FIELDNAME, oldid, newid);
      END IF;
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


-- The functions above for the clerks' group (run by the set-up after the
-- groups' rights; does nothing on a stand-alone installation).
CREATE FUNCTION varnel_grant_scoped_functions() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public
AS $$
DECLARE
  clerks text;
BEGIN
  SELECT n.CLERKS INTO clerks FROM public.SYS_NETWORK n;
  IF clerks IS NULL THEN
    RETURN;
  END IF;
  EXECUTE format('GRANT EXECUTE ON FUNCTION public.varnel_move_person_out(text, text, text), '
                 'public.varnel_recode_user_organizations(text, text), public.varnel_persons_elsewhere(text[]) '
                 'TO %I', clerks);
END $$;
